// Base64 text of binary data, used to carry CUDA inter-process memory handles
// as text. Encoding is RFC 4648's with "=" padding. Decoding is lenient, as
// the handles' readers expect: characters outside the alphabet count as zero
// bits and nothing is reported.
#pragma once

#include <string>

namespace b64 {

std::string base64_encode(const void *data, int length);
std::string base64_decode(const char *text, int length);

} // namespace b64
