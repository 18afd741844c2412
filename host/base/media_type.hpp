#pragma once
// The media type a served file is sent with, from its name's extension
// (letters in any case). Both web view layers serve files through custom
// URI schemes, and the engine refuses stylesheets and module scripts whose
// type is wrong.
#include <string>
#include <string_view>

namespace pm {

std::string media_type_for(std::string_view path);

// The media type of a picture a document may show, from its lower-cased
// extension (without the dot); null for any other file.
const char* picture_media_type(std::string_view lower_ext);

}  // namespace pm
