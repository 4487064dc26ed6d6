#pragma once

#include "FrontData.h"

namespace qv::gui::porzellan
{

/** The photographic front panel. Its layout description is Front::Data. */
class Front
{
public:
    using Data = FrontData;
};

} // namespace qv::gui::porzellan
