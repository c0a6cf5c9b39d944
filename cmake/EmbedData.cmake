# Turns files into pairs of symbols
#   extern "C" const unsigned char <name>[];  extern "C" const unsigned int <name>_len;
# where <name> is the file name with every character outside [A-Za-z0-9_] replaced
# by '_' (data/blosum62.out -> blosum62_out). The bytes are pulled in with the
# assembler's .incbin, which builds far faster than a hex array for the
# multi-megabyte libraries. One NUL follows each array (not counted in _len), so
# texts can also be read as C strings. The header embedded_data.h declares all.
function(embed_files target)
  set(gen ${CMAKE_BINARY_DIR}/generated)
  file(MAKE_DIRECTORY ${gen})
  set(header "// Generated: embedded data files.\n#pragma once\n")
  set(sources)
  foreach(f ${ARGN})
    get_filename_component(fname ${f} NAME)
    string(MAKE_C_IDENTIFIER ${fname} sym)
    set(asm ${gen}/embed_${sym}.S)
    file(WRITE ${asm}.in
".section .rodata
.global ${sym}
.type ${sym}, @object
.balign 64
${sym}:
.incbin \"${f}\"
${sym}_end:
.byte 0
.global ${sym}_len
.type ${sym}_len, @object
.balign 4
${sym}_len:
.int ${sym}_end - ${sym}
.section .note.GNU-stack,\"\",@progbits
")
    configure_file(${asm}.in ${asm} COPYONLY)
    set_source_files_properties(${asm} PROPERTIES OBJECT_DEPENDS ${f})
    list(APPEND sources ${asm})
    string(APPEND header "extern \"C\" const unsigned char ${sym}[];\nextern \"C\" const unsigned int ${sym}_len;\n")
  endforeach()
  file(WRITE ${gen}/embedded_data.h.in "${header}")
  configure_file(${gen}/embedded_data.h.in ${gen}/embedded_data.h COPYONLY)
  file(WRITE ${gen}/embed_anchor.c "/* keeps the embedded-data library non-empty */\nint quelmo_embedded_anchor;\n")
  list(APPEND sources ${gen}/embed_anchor.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${gen})
endfunction()
