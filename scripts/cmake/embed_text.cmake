# Writes INPUT's text into OUTPUT as a C++ string constant named NAME
# (pm_page_bridge_script when not given).
file(READ ${INPUT} text)
if(NOT NAME)
  set(NAME pm_page_bridge_script)
endif()
set(delim "PM_EMBED")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}; do not edit.\nextern const char* const ${NAME};\nconst char* const ${NAME} = R\"${delim}(${text})${delim}\";\n")
