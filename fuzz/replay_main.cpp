// A fuzz target as a plain program: replays every file named on the command
// line, and every file under every folder named, through the target's
// LLVMFuzzerTestOneInput. Built with any compiler, it lets CTest run the
// targets over tests/data and the crashers in the normal and sanitizer builds.
//
// --selector-byte: each file is also replayed with each of the bytes 0 to 3
// in front, for a target whose first byte picks the decoder.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputsUnder(const fs::path& named) {
    std::vector<fs::path> files;
    if (fs::is_directory(named)) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(named)) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
    } else {
        files.push_back(named);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    bool selectorByte = false;
    size_t replayed = 0;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--selector-byte") {
            selectorByte = true;
            continue;
        }
        if (!fs::exists(argument)) {
            std::fprintf(stderr, "%s: not found\n", argument.c_str());
            return 2;
        }
        for (const fs::path& file : inputsUnder(argument)) {
            std::vector<uint8_t> bytes = contents(file);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++replayed;
            if (!selectorByte) continue;
            bytes.insert(bytes.begin(), 0);
            for (uint8_t selector = 0; selector < 4; ++selector) {
                bytes[0] = selector;
                LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            }
        }
    }
    std::printf("replayed %zu files\n", replayed);
    return replayed > 0 ? 0 : 2;
}
