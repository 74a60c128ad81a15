# pgh_embed_resources(TARGET NAME TYPE FILE [NAME TYPE FILE ...]): embeds files into a module as
# named resources. Each file becomes a generated C++ source holding its bytes, which registers
# them under (NAME, TYPE) for the module it is linked into; ExtractRes finds them there. FILE is
# relative to the calling folder. Names and types: letters, digits, "_", "-" and ".".
set(PGH_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_resource.cmake")

function(pgh_embed_resources target)
  set(args ${ARGN})
  list(LENGTH args count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "pgh_embed_resources: NAME TYPE FILE triples expected")
  endif()
  while(args)
    list(POP_FRONT args name type file)
    foreach(word ${name} ${type})
      if(NOT word MATCHES "^[A-Za-z0-9_.-]+$")
        message(FATAL_ERROR "pgh_embed_resources: bad resource name or type '${word}'")
      endif()
    endforeach()
    get_filename_component(input "${file}" ABSOLUTE)
    string(MAKE_C_IDENTIFIER "${target}_${type}_${name}" id)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/resources/${id}.cpp")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAME=${name} -DTYPE=${type}
              -P "${PGH_EMBED_SCRIPT}"
      DEPENDS "${input}" "${PGH_EMBED_SCRIPT}"
      COMMENT "Embedding ${file} as ${type}/${name}"
      VERBATIM)
    target_sources(${target} PRIVATE "${output}")
  endwhile()
endfunction()
