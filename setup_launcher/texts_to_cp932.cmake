# cmake -DTEXTS=launcher_texts.txt -DOUTPUT=launcher_texts.cpp -DICONV=iconv -P texts_to_cp932.cmake
#
# Turns the launcher's UTF-8 texts into a C++ source that holds them as
# code page 932 (Shift-JIS) bytes. iconv does the conversion, so any C++
# compiler builds the result: no compiler's execution character set is
# involved. A character code page 932 cannot hold, a carriage return or a
# malformed line stops the build with the line it is on.
#
# After the conversion, a line feed byte always ends a line and the byte
# after it always begins a character: no second byte of a double-byte
# character is below 0x40. So the lines can be told apart in the
# converted bytes.
cmake_minimum_required(VERSION 3.25)

foreach(input TEXTS OUTPUT ICONV)
    if(NOT DEFINED ${input})
        message(FATAL_ERROR "texts_to_cp932.cmake: -D${input}= is missing")
    endif()
endforeach()

set(converted "${OUTPUT}.cp932")
execute_process(COMMAND ${ICONV} -f UTF-8 -t CP932 ${TEXTS}
                OUTPUT_FILE ${converted}
                ERROR_VARIABLE iconvError
                RESULT_VARIABLE iconvResult)
if(NOT iconvResult EQUAL 0)
    file(REMOVE ${converted})
    string(STRIP "${iconvError}" iconvError)
    message(FATAL_ERROR "${TEXTS}: not all of it can be written in code page 932: ${iconvError}")
endif()
file(READ ${converted} hex HEX)
file(REMOVE ${converted})

set(lineNumber 0)
set(currentName "")
set(definitions "")
set(names "")

function(fail message)
    message(FATAL_ERROR "${TEXTS}:${lineNumber}: ${message}")
endfunction()

# The hex digits of one byte as a C++ string literal piece: printable
# ASCII as itself, anything else as a three-digit octal escape (which,
# unlike a hex escape, never swallows the character after it).
function(literal_piece byte out)
    math(EXPR value "0x${byte}")
    if(value GREATER_EQUAL 32 AND value LESS 127 AND NOT value EQUAL 34 AND NOT value EQUAL 63
       AND NOT value EQUAL 92)
        string(ASCII ${value} piece)
    else()
        math(EXPR d1 "${value} / 64")
        math(EXPR d2 "(${value} / 8) % 8")
        math(EXPR d3 "${value} % 8")
        set(piece "\\${d1}${d2}${d3}")
    endif()
    set(${out} "${piece}" PARENT_SCOPE)
endfunction()

function(finish_text)
    if(currentName STREQUAL "")
        return()
    endif()
    if(NOT textHasLine)
        fail("${currentName} has no text")
    endif()
    string(APPEND definitions "extern const char ${currentName}[] = \"${literal}\";\n")
    set(definitions "${definitions}" PARENT_SCOPE)
endfunction()

# The line in `line` (its bytes as hex digits, without the line feed).
macro(take_line)
    math(EXPR lineNumber "${lineNumber} + 1")
    string(SUBSTRING "${line}" 0 2 first)
    if(line STREQUAL "" OR first STREQUAL "23")
        # empty or a comment
    elseif(first STREQUAL "7c")
        if(currentName STREQUAL "")
            fail("a text line before any name")
        endif()
        if(line STREQUAL "7c")
            set(content "")
        else()
            string(SUBSTRING "${line}" 0 4 start)
            if(NOT start STREQUAL "7c20")
                fail("a text line starts with \"| \" (or is \"|\" alone)")
            endif()
            string(SUBSTRING "${line}" 4 -1 content)
        endif()
        if(textHasLine)
            string(APPEND literal "\\n")
        endif()
        set(textHasLine TRUE)
        string(LENGTH "${content}" contentLength)
        set(i 0)
        while(i LESS contentLength)
            string(SUBSTRING "${content}" ${i} 2 byte)
            literal_piece(${byte} piece)
            string(APPEND literal "${piece}")
            math(EXPR i "${i} + 2")
        endwhile()
    else()
        # A name: ASCII letters, digits and underscores, not a digit first.
        if(NOT line MATCHES "^(4[1-9a-f]|5[0-9a]|6[1-9a-f]|7[0-9a]|5f)(3[0-9]|4[1-9a-f]|5[0-9a]|6[1-9a-f]|7[0-9a]|5f)*$")
            fail("neither a name, a text line, a comment nor empty")
        endif()
        finish_text()
        set(currentName "")
        string(LENGTH "${line}" nameLength)
        set(i 0)
        while(i LESS nameLength)
            string(SUBSTRING "${line}" ${i} 2 byte)
            math(EXPR value "0x${byte}")
            string(ASCII ${value} c)
            string(APPEND currentName "${c}")
            math(EXPR i "${i} + 2")
        endwhile()
        if(currentName IN_LIST names)
            fail("${currentName} is given twice")
        endif()
        list(APPEND names ${currentName})
        set(literal "")
        set(textHasLine FALSE)
    endif()
endmacro()

string(LENGTH "${hex}" hexLength)
set(line "")
set(position 0)
while(position LESS hexLength)
    string(SUBSTRING "${hex}" ${position} 2 byte)
    math(EXPR position "${position} + 2")
    if(byte STREQUAL "0a")
        take_line()
        set(line "")
    elseif(byte STREQUAL "0d")
        math(EXPR lineNumber "${lineNumber} + 1")
        fail("a carriage return: the texts break lines with line feeds alone")
    else()
        string(APPEND line ${byte})
    endif()
endwhile()
if(NOT line STREQUAL "")
    take_line()
endif()
finish_text()
if(names STREQUAL "")
    fail("no texts")
endif()

get_filename_component(textsName ${TEXTS} NAME)
file(WRITE ${OUTPUT} "// Generated from ${textsName} by texts_to_cp932.cmake: the texts as code
// page 932 bytes. Edit the texts there, not here.
#include \"launcher_texts.h\"

${definitions}")
