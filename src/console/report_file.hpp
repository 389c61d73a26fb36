#pragma once

#include <fstream>
#include <string>

namespace gep {

// The report file, opened for appending. A file that cannot be opened leaves a stream that
// discards every write; one that opened but then refused a write or its close is remembered,
// so the program can say so instead of claiming success.
class ReportFile {
  public:
    explicit ReportFile(const std::string& name) : stream_(name, std::ios::app) {
        opened_ = stream_.is_open();
    }

    bool opened() const { return opened_; }
    std::ostream& stream() { return stream_; }

    // Newline and flush, so the file on disk always ends with a whole line.
    void end_line() { stream_ << std::endl; }

    // Closes the file; false when it had opened and some write or the close itself failed. A
    // file that never opened lost nothing: its failure was reported when it was opened.
    bool close_kept_everything() {
        if (!opened_) return true;
        if (stream_.is_open()) stream_.close();
        return !stream_.fail();
    }

  private:
    std::ofstream stream_;
    bool opened_ = false;
};

}  // namespace gep
