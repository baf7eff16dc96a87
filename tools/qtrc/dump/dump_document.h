// What dump shows of an image, for every front end: the text listing,
// the JSON document (`qtrc-dump/1`) and the page of `--format html`, all
// from the same reading of the image and the lines its values came from.
// The command line gives them their input; the language server's hover
// links to the page of the description it holds.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "format_table.h"
#include "text_decode.h"
#include "value_lines.h"

// Where the image came from, as dump's first line and document tell it.
struct DumpOrigin {
    const char* input = "description";  // "description" or "image"
    const char* origin = "compiled";     // "compiled", "cache file" or "image file"
    std::string cacheFile;               // the cache file consulted or written; empty: none
    bool cacheWritten = false;
    std::string line;                    // the text output's first line
    ValueLines lines;                    // known when compiled here
};

// The listing; with `hex`, the bytes too, row by row with their item.
void DumpText(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex, Charset charset,
              std::ostream& out);

// The `qtrc-dump/1` document; with `hex`, the bytes too.
nlohmann::ordered_json DumpJson(const std::string& path, const DumpOrigin& origin, const Bytes& image, bool hex,
                                Charset charset);

// The page of `--format html`: the document of DumpJson with `hex` as its
// data, beside the description's lines when `description` is given.
std::string DumpHtml(const std::string& path, const DumpOrigin& origin, const Bytes& image, const Bytes* description,
                     Charset charset);

// The page of a description's bytes as an editor holds them: compiled
// here with its lines, no cache file; "" when it gives no image.
std::string DescriptionPage(const std::string& name, const Bytes& text, Charset charset);
