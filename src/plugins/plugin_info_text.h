#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// GetPluginInfo for a shipped module: text `infoNumber` of `texts` copied
// into the caller's buffer, cut to its length and terminated when there is
// room; 0 for a number the module does not have.
template <size_t Count>
int32_t copyPluginInfo(const char* const (&texts)[Count], int32_t infoNumber, char* buffer, int32_t bufferLength) {
    if (!buffer || bufferLength <= 0 || infoNumber < 0 || static_cast<size_t>(infoNumber) >= Count) return 0;
    const char* text = texts[infoNumber];
    const size_t length = std::min(std::strlen(text), static_cast<size_t>(bufferLength));
    std::memcpy(buffer, text, length);
    if (length < static_cast<size_t>(bufferLength)) buffer[length] = '\0';
    return static_cast<int32_t>(length);
}
