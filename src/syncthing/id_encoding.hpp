#pragma once
// Folder and device identifiers as they go into an engine path or query: an identifier made only of the
// characters the engine itself generates (letters, digits, "-") goes out unchanged; every other byte is
// percent-encoded, so that "&", "?", "/", "#" or ".." can never reach another folder or endpoint.
#include <string>
#include <string_view>

namespace durnavel::syncthing {

std::string encode_id(std::string_view id);

}  // namespace durnavel::syncthing
