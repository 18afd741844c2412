# Writes INPUT's text into OUTPUT as a C++ string constant.
file(READ ${INPUT} text)
set(delim "PM_EMBED")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\nextern const char* const pm_page_bridge_script;\nconst char* const pm_page_bridge_script = R\"${delim}(${text})${delim}\";\n")
