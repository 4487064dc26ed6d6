/*
 * Hands the theme to LookAndFeel; the empty button overrides are inline.
 */
#include "InvisibleButtonLookAndFeel.h"

namespace qv::gui
{

InvisibleButtonLookAndFeel::InvisibleButtonLookAndFeel (const Theme& t)
    : LookAndFeel (t)
{
}

} // namespace qv::gui
