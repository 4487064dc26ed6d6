/*
 * Fills a Theme with its fixed palette, the brass dial and five drop shadows when it is
 * constructed. Most colours are literals, but the translucent background, the chip text and the
 * shadows are derived from members assigned further up, so those sources must be set first.
 * Members not assigned here keep the defaults of their declaration.
 */
#include "Theme.h"

namespace qv::gui
{

namespace
{
juce::Colour argb (juce::uint32 value)
{
    return juce::Colour (value);
}

// The alpha replaces that of the base colour instead of scaling it: 0x52 is 82 of 255, about 32 %
// opaque. The horizontal offset is fixed at 0, so the shadow falls straight down.
ShadowSpec shadow (juce::Colour base, juce::uint8 alpha, int radius, int offsetY)
{
    return {base.withAlpha (alpha), radius, {0, offsetY}};
}
} // namespace

Theme::Theme()
{
    background = argb (0xFFB9E3D4);
    barBackground = argb (0xFFC0E6D8);
    panelBackground = argb (0xFFC9EADE);
    divider = argb (0xFF9BCCBA);
    surfaceLight = argb (0xFFE8F6F1);
    tintMid = argb (0xFF9AD3BF);
    tintDeep = argb (0xFFA3D8C5);
    surfaceWhite = argb (0xFFFFFFFF);
    tintPale = argb (0xFFD2EAE2);
    tintDark = argb (0xFF6BA691);
    controlBackground = argb (0xFFF4FBF8);
    controlOutline = argb (0xFFE0EFEA);
    text = argb (0xFF2F3542);
    textMuted = argb (0xFF44506B);
    textDisabled = argb (0xFF6F7D9C);
    knobFaceTop = argb (0xFF4A4A55);
    knobFaceBottom = argb (0xFF3A3A43);
    knobFaceRing = argb (0xFF2A2A32);
    knobArc = argb (0xFFEAF6F1);
    knobPointer = argb (0xFFFAFEFC);
    knobTrack = argb (0xFFADD8C9);
    toggledFill = argb (0xFF3C3C46);
    accent = argb (0xFFE8C495);
    accentHighlight = argb (0x4CE8C495);
    textOnAccent = argb (0xFFFFFFFF);
    meterLow = argb (0xFF58A98A);
    meterMid = argb (0xFFD9B15C);
    meterHot = argb (0xFFD08150);
    meterClip = argb (0xFFD25C55);
    shadowBase = argb (0xFF2B5244);
    // The cast picks the withAlpha overload that takes 0 to 255; a bare int would be ambiguous
    // with the float one.
    backgroundTranslucent = background.withAlpha ((juce::uint8) 0x8C);
    accentAlt = argb (0xFFE8C495);
    accentPale = argb (0xFFF0D8BA);
    knobStyle = DialStyle::brass;
    knobValueArc = argb (0xFFFFFFFF);
    knobTrackTranslucent = argb (0x66FFFFFF);
    chipActiveOutline = argb (0xFFE8C495);
    knobTrackFaint = argb (0x1AFFFFFF);
    knobPointerStrong = argb (0xFFD8302A);
    inkBlack = argb (0xFF000000);
    chipText = text;

    shadows[0] = shadow (shadowBase, 0x52, 14, 6);
    shadows[1] = shadow (shadowBase, 0x2E, 4, 2);
    shadows[2] = shadow (shadowBase, 0x29, 6, 2);
    shadows[3] = shadow (shadowBase, 0x14, 12, 4);
    shadows[4] = shadow (shadowBase, 0x40, 24, 10);
}

} // namespace qv::gui
