# Vendor settings that differ between a development build and a release build.
# The defaults live under the reserved .example domain; a release sets the real ones.
set(QV_VENDOR_URL "https://www.qvtone.example/support" CACHE STRING "Vendor web address shown to hosts and in the settings menu")
set(QV_VENDOR_EMAIL "support@qvtone.example" CACHE STRING "Support e-mail address shown in the settings menu")

# Where `cmake --install` / the copy step puts the plug-in bundles.
set(QV_COPY_PLUGIN_AFTER_BUILD OFF CACHE BOOL "Copy the VST3 and LV2 bundles into ~/.vst3 and ~/.lv2 after building")

# Compile definitions every JUCE target of ours shares: no web browser, no curl, no splash.
set(QV_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
