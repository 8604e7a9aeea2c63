# Writes a C++ source that defines duvtool::embedded::${SYMBOL} as the text of ${INPUT} (a raw string literal), for
# inlining into an HTML page: the text may not end the element it goes in ("</script", "</style", "<!--").
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=kName -P EmbedText.cmake
file(READ "${INPUT}" text)
string(TOLOWER "${text}" lower)
foreach(forbidden "</script" "</style" "<!--" ")embedded\"")
  string(FIND "${lower}" "${forbidden}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${INPUT} contains ${forbidden}: it cannot be inlined into the page")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT} by EmbedText.cmake.\n#include \"ReportAssets.h\"\n\n"
  "namespace duvtool::embedded {\n\nconst char ${SYMBOL}[] = R\"embedded(")
file(APPEND "${OUTPUT}.tmp" "${text}")
file(APPEND "${OUTPUT}.tmp" ")embedded\";\n\n}  // namespace duvtool::embedded\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
