#include "base64.h"

namespace b64 {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

unsigned int sextet(char c) {
    if (c >= 'A' && c <= 'Z') {
        return static_cast<unsigned int>(c - 'A');
    }
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned int>(c - 'a') + 26;
    }
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned int>(c - '0') + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return 0;
}

} // namespace

std::string base64_encode(const void *data, int length) {
    const unsigned char *in = static_cast<const unsigned char *>(data);
    std::string out;
    if (length <= 0) {
        return out;
    }
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned int v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (length - i == 1) {
        const unsigned int v = in[i] << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (length - i == 2) {
        const unsigned int v = (in[i] << 16) | (in[i + 1] << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string base64_decode(const char *text, int length) {
    std::string out;
    if (text == nullptr || length < 2) {
        return out;
    }
    int pad = text[length - 1] == '=' ? 1 : 0;
    pad += text[length - 2] == '=' ? 1 : 0;
    int i = 0;
    for (; i <= length - pad - 4; i += 4) {
        const unsigned int v =
            (sextet(text[i]) << 18) | (sextet(text[i + 1]) << 12) | (sextet(text[i + 2]) << 6) | sextet(text[i + 3]);
        out += static_cast<char>((v >> 16) & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
        out += static_cast<char>(v & 0xff);
    }
    // The tail after the last whole group; it is only read where it exists.
    if (pad == 1 && i + 3 <= length) {
        const unsigned int v = (sextet(text[i]) << 18) | (sextet(text[i + 1]) << 12) | (sextet(text[i + 2]) << 6);
        out += static_cast<char>((v >> 16) & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    } else if (pad == 2 && i + 2 <= length) {
        const unsigned int v = (sextet(text[i]) << 18) | (sextet(text[i + 1]) << 12);
        out += static_cast<char>((v >> 16) & 0xff);
    }
    return out;
}

} // namespace b64
