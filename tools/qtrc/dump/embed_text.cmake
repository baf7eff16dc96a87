# cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=IDENTIFIER -P embed_text.cmake
# Writes HEADER holding FILE's bytes as an array (with a zero after them),
# so a page kept as a readable file in the repo is part of the program.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
get_filename_component(source ${INPUT} NAME)
file(WRITE ${OUTPUT}.new "// Generated from ${source} at build time.\n#pragma once\ninline constexpr unsigned char ${NAME}[] = {${bytes}0};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
