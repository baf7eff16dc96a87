// A name (of a file, as the system gives it) in a JSON document.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "text_out.h"

// Valid UTF-8 as it is; otherwise escaped, with its exact bytes alongside
// in KEYBytes.
inline void PutName(nlohmann::ordered_json& j, const std::string& key, const std::string& name) {
    std::string shown = ShownName(name);
    j[key] = shown;
    if (shown != name) j[key + "Bytes"] = HexBytes(name);
}
