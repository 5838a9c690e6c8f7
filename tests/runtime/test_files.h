#pragma once
// Helpers for tests that run the built executable: its bytes, its map of named places, copies
// changed on purpose, and the runner as a separate process.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "built_executable.h"
#include "image/pe_reader.h"

namespace test_files {

inline std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    return testsupport::readFileBytes(path.string());
}

inline void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline const testsupport::BuiltExecutable& built() {
    static const testsupport::BuiltExecutable exe;
    return exe;
}

inline std::vector<std::uint8_t> executable() {
    return built().bytes();
}

inline const std::map<std::string, std::uint32_t>& places() {
    return built().places();
}

inline std::uint32_t place(const std::string& name) {
    return built().place(name);
}

// File offset of an address of the image, from the file's own section table.
inline std::size_t fileOffset(const std::vector<std::uint8_t>& file, std::uint32_t address) {
    const image::PeFile pe(file);
    const std::uint32_t rva = address - pe.imageBase();
    const image::PeSection* section = pe.sectionAt(rva);
    if (section == nullptr || rva - section->virtualAddress >= section->rawSize)
        throw std::runtime_error("address has no file bytes");
    return section->rawPointer + (rva - section->virtualAddress);
}

inline void put32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

inline std::uint32_t get32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Replaces the first occurrence of a text (same length) in the bytes.
inline void replaceText(std::vector<std::uint8_t>& bytes, const std::string& from,
                        const std::string& to) {
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    if (at == bytes.end() || from.size() != to.size())
        throw std::runtime_error("cannot replace " + from);
    std::copy(to.begin(), to.end(), at);
}

// A file in a fresh temporary folder, removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes, const std::string& name = "x.exe") {
        char folder[] = "/tmp/formrt-test-XXXXXX";
        if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
        folder_ = folder;
        path_ = folder_ / name;
        writeFile(path_, bytes);
    }
    ~TempFile() { std::filesystem::remove_all(folder_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path folder_, path_;
};

struct ProcessResult {
    int status = -1;
    std::string standardOutput;
    std::string standardError;
};

// Runs the runner with a time limit, so a hang fails the test instead of blocking it.
inline ProcessResult runFormrt(const std::string& arguments) {
    char folder[] = "/tmp/formrt-run-XXXXXX";
    if (!mkdtemp(folder)) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path out = std::filesystem::path(folder) / "out";
    const std::filesystem::path err = std::filesystem::path(folder) / "err";
    const std::string command = "timeout 60 " + std::string(FORMRT) + " " + arguments + " >" +
                                out.string() + " 2>" + err.string();
    const int raw = std::system(command.c_str());
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    auto text = [](const std::filesystem::path& path) {
        const auto bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    result.standardOutput = text(out);
    result.standardError = text(err);
    std::filesystem::remove_all(folder);
    return result;
}

} // namespace test_files
