# cmake -DLANGUAGES=ja;qps -DLOCALE_DIR=DIR -DOUTPUT=HEADER -P embed_catalogs.cmake
# Writes HEADER with each DIR/LANG/LC_MESSAGES/qtrc.mo as bytes and the
# table kEmbeddedCatalogs naming them, so qtrc.exe carries its catalogs.
set(arrays "")
set(rows "")
set(index 0)
foreach(language ${LANGUAGES})
    file(READ ${LOCALE_DIR}/${language}/LC_MESSAGES/qtrc.mo hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
    string(APPEND arrays "inline constexpr unsigned char kCatalog${index}[] = {${bytes}};\n")
    string(APPEND rows "    {\"${language}\", kCatalog${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from po/ at build time.\n#pragma once\n#include <cstddef>\n\n"
     "struct EmbeddedCatalog {\n    const char* language;\n    const unsigned char* bytes;\n    size_t size;\n};\n\n"
     "${arrays}\ninline constexpr EmbeddedCatalog kEmbeddedCatalogs[] = {\n${rows}};\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
