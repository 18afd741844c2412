# pm_embed_text(OUTPUT INPUT NAME COMMENT): a rule that writes the text of
# INPUT (relative to the calling folder) into the C++ source OUTPUT as the
# string constant NAME, again whenever INPUT changes.
function(pm_embed_text output input name comment)
  set(script ${PROJECT_SOURCE_DIR}/scripts/cmake/embed_text.cmake)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_CURRENT_SOURCE_DIR}/${input} -DOUTPUT=${output} -DNAME=${name} -P ${script}
    DEPENDS ${input} ${script}
    COMMENT "${comment}")
endfunction()
