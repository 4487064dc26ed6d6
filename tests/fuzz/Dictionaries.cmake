# Writes a libFuzzer dictionary per fuzzer into the build tree, taken from the formats themselves: every
# key and string of the layout description, the names in a saved host state, the element and attribute
# names of a saved preset, plus number forms at and beyond the limits of float, double, int and int64.

set(QV_FUZZ_NUMBER_FORMS
    "0" "-0" "0.0" "-0.0" "1e-45" "-1e-45" "1.4e-45" "1e-38" "3.4028235e38" "3.5e38" "-3.5e38" "1e308"
    "-1e308" "1.8e308" "1e309" "1e-400" "2147483647" "2147483648" "-2147483648" "-2147483649"
    "4294967296" "9223372036854775807" "9223372036854775808" "-9223372036854775808"
    "18446744073709551616" "NaN" "nan" "-nan" "inf" "-inf" "Infinity" "-Infinity" "1e99999999999"
    "1e-99999999999" "0x7fffffff" "1." ".5" "+1" "e" "E" "E+" "e-"
    "00000000000000000000000000000000000000000000000000"
    "123456789012345678901234567890123456789012345678901234567890")

# One dictionary entry per token, escaped as libFuzzer reads them.
function(qv_fuzz_dictionary file)
    set(tokens ${ARGN})
    list(REMOVE_DUPLICATES tokens)
    set(text "")
    set(n 0)
    foreach(token IN LISTS tokens)
        string(REPLACE "\\" "\\\\" escaped "${token}")
        string(REPLACE "\"" "\\\"" escaped "${escaped}")
        string(REPLACE "\n" "\\x0A" escaped "${escaped}")
        string(REPLACE "\r" "\\x0D" escaped "${escaped}")
        string(REPLACE "\t" "\\x09" escaped "${escaped}")
        string(APPEND text "t${n}=\"${escaped}\"\n")
        math(EXPR n "${n} + 1")
    endforeach()
    file(WRITE "${file}" "${text}")
endfunction()

# Entries given as raw dictionary text (escapes such as \x05 kept as they are).
function(qv_fuzz_append_raw file)
    set(text "")
    set(n 0)
    foreach(token IN LISTS ARGN)
        string(APPEND text "r${n}=\"${token}\"\n")
        math(EXPR n "${n} + 1")
    endforeach()
    file(APPEND "${file}" "${text}")
endfunction()

function(qv_fuzz_make_dictionaries source_dir binary_dir)
    # Layout: every quoted string (keys, ids, font and colour names) and the JSON punctuation.
    file(READ "${source_dir}/assets/layout.json" layout)
    string(REGEX MATCHALL "\"[A-Za-z0-9_. #-]*\"" quoted "${layout}")
    set(layout_tokens "{" "}" "[" "]" ":" "," "\"\"" "true" "false" "null" "[0, 0]" "[0, 0, 0, 0]" "\\u0000"
        "\\\"" ${QV_FUZZ_NUMBER_FORMS})
    foreach(q IN LISTS quoted)
        string(REGEX REPLACE "^\"(.*)\"$" "\\1" name "${q}")
        if(name)
            list(APPEND layout_tokens "${q}" "${q}:")
        endif()
    endforeach()
    qv_fuzz_dictionary("${binary_dir}/layout.dict" ${layout_tokens})

    # Host state: the type and property names of a saved state, the parameter ids among them.
    file(STRINGS "${source_dir}/tests/fuzz/corpus/state/default-state.bin" names REGEX "^[A-Za-z]+$"
         LENGTH_MINIMUM 2)
    file(STRINGS "${source_dir}/tests/fuzz/corpus/state/default-state.bin" all LENGTH_MINIMUM 2)
    set(state_tokens ${names} ${QV_FUZZ_NUMBER_FORMS})
    foreach(s IN LISTS all)
        string(REGEX MATCHALL "[A-Za-z][A-Za-z]+" words "${s}")
        list(APPEND state_tokens ${words})
    endforeach()
    qv_fuzz_dictionary("${binary_dir}/state.dict" ${state_tokens})
    # The value markers with their sizes: int, true, false, double, string, int64, array, binary.
    qv_fuzz_append_raw("${binary_dir}/state.dict"
        "\\x01\\x05\\x01" "\\x01\\x01\\x02" "\\x01\\x01\\x03" "\\x01\\x09\\x04" "\\x01\\x09\\x04\\x00\\x00\\x00\\x00\\x00\\x00\\xf0\\x7f"
        "\\x01\\x09\\x04\\x00\\x00\\x00\\x00\\x00\\x00\\xf8\\x7f" "\\x01\\x09\\x04\\xff\\xff\\xff\\xff\\xff\\xff\\xef\\x7f"
        "\\x01\\x05\\x05" "\\x01\\x09\\x06" "\\x01\\x09\\x06\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\x7f" "\\x01\\x02\\x07"
        "\\x01\\x02\\x08" "\\x04\\xff\\xff\\xff\\x7f" "\\x84\\xff\\xff\\xff\\x7f" "\\x00")

    # Preset: element and attribute names of a saved preset and the XML forms the checker knows.
    file(READ "${source_dir}/tests/fuzz/corpus/preset/Drums-Punch.qvpreset" preset)
    string(REGEX MATCHALL "<[A-Za-z_:][A-Za-z0-9_.:-]*" elements "${preset}")
    string(REGEX MATCHALL "[A-Za-z_:]+=\"[^\"]*\"" attributes "${preset}")
    set(preset_tokens ${elements} ${attributes} "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" "?>" "<!--" "-->"
        "/>" "</PARAMS>" "</PARAM>" "<![CDATA[" "]]>" "&amp;" "&lt;" "&gt;" "&quot;" "&apos;" "&#x" "&#"
        ${QV_FUZZ_NUMBER_FORMS})
    foreach(a IN LISTS attributes)
        string(REGEX REPLACE "=.*" "=\"" name "${a}")
        string(REGEX REPLACE "^[^=]*=\"([^\"]*)\"$" "\\1" value "${a}")
        list(APPEND preset_tokens "${name}" "\"${value}\"")
    endforeach()
    qv_fuzz_dictionary("${binary_dir}/preset.dict" ${preset_tokens})
    qv_fuzz_append_raw("${binary_dir}/preset.dict" "\\xEF\\xBB\\xBF")

    # Settings files: the language codes and scales as written, the byte-order marks of UTF-8 and of
    # UTF-16 in both orders, a zero byte and the two halves of a high surrogate.
    qv_fuzz_dictionary("${binary_dir}/settings.dict" "de" "tr" "en" "0.7500" "1.0000" "2.0000" "0.74" "2.01"
        "\r\n" "\n" " " ${QV_FUZZ_NUMBER_FORMS})
    qv_fuzz_append_raw("${binary_dir}/settings.dict" "\\xEF\\xBB\\xBF" "\\xFF\\xFE" "\\xFE\\xFF" "\\x00" "\\xD8\\x3D" "\\x3D\\xD8")

    # Typed values: every unit and word the parameters show, the signs and separators a user types.
    qv_fuzz_dictionary("${binary_dir}/valuechip.dict" "dB" " dB" "ms" " ms" "s" "Hz" " Hz" "kHz" "k" "K" ":1"
        ":" "%" " %" "off" "Off" "OFF" "on" "," "." "-" "+" " " ${QV_FUZZ_NUMBER_FORMS})
    qv_fuzz_append_raw("${binary_dir}/valuechip.dict" "\\xE2\\x88\\x92")

    # Audio files: chunk and format names of WAV, AIFF and FLAC headers and some sizes.
    qv_fuzz_dictionary("${binary_dir}/audio.dict" "RIFF" "RF64" "WAVE" "fmt " "data" "fact" "ds64" "LIST"
        "INFO" "bext" "smpl" "inst" "cue " "acid" "JUNK" "FORM" "AIFF" "AIFC" "COMM" "SSND" "MARK" "INST"
        "APPL" "NONE" "sowt" "fl32" "fl64" "fLaC" "OggS" "ID3")
    qv_fuzz_append_raw("${binary_dir}/audio.dict" "\\x01\\x00" "\\x03\\x00" "\\xfe\\xff" "\\x02\\x00"
        "\\x44\\xac\\x00\\x00" "\\x80\\xbb\\x00\\x00" "\\xff\\xff\\xff\\xff" "\\x00\\x00\\x00\\x00" "\\x10\\x00"
        "\\x18\\x00" "\\x20\\x00" "\\x40\\x0e\\xac\\x44" "\\x7f\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff")
endfunction()
