/*
 * Checks the report's target before rendering and writes the collected records afterwards as one
 * JSON document.
 */
#include "RenderReport.h"

#include "core/AtomicFileWriter.h"

namespace qv::tools
{

juce::Result RenderReport::check (const RenderOptions& options)
{
    const auto& report = options.report;
    if (report == juce::File())
        return juce::Result::ok();
    if (!report.getParentDirectory().isDirectory())
        return juce::Result::fail ("folder for the report does not exist: " +
                                   report.getParentDirectory().getFullPathName());
    if (report.isDirectory())
        return juce::Result::fail ("the report is a folder: " + report.getFullPathName());
    // Compares paths, so the inputs must already be filled in; for the demo the list is empty and
    // nothing matches.
    if (options.inputs.contains (report))
        return juce::Result::fail ("the report would overwrite an input: " + report.getFullPathName());
    return juce::Result::ok();
}

juce::Result RenderReport::write (const juce::File& file, const juce::Array<juce::var>& records)
{
    // The var made from this pointer two lines below shares ownership by reference count and
    // deletes the object.
    auto* document = new juce::DynamicObject();
    document->setProperty ("files", records);
    const auto text = juce::JSON::toString (juce::var (document)) + "\n";

    // The arguments after the text ask for UTF-8 without a byte order mark and leave the line ends
    // alone.
    if (!core::AtomicFileWriter::replace (file, [&text] (juce::OutputStream& out)
                                          { return out.writeText (text, false, false, nullptr); }))
        return juce::Result::fail ("cannot write the report: " + file.getFullPathName());
    return juce::Result::ok();
}

} // namespace qv::tools
