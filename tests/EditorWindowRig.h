#pragma once

#include "ShellWindow.h"
#include "plugins/compressor/Editor.h"

namespace qv::test
{
/** The compressor's editor, opened as a host opens it, in a real desktop window at the top left. */
struct EditorWindowRig : ShellWindow
{
    EditorWindowRig()
    {
        tolerateXErrors();
        editor.reset (processor.createEditorIfNeeded());
        compressorEditor = dynamic_cast<plugins::qvcompressor::Editor*> (editor.get());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (30);
    }

    plugins::qvcompressor::Editor* compressorEditor = nullptr;
};
} // namespace qv::test
