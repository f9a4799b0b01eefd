/*
 * Redirects the trace into a temporary file and reads it back, or sends it to /dev/null. Gathered
 * text reaches the sink only when its buffer is flushed, so the code flushes before every change
 * of sink and every read. Reads move the file position, which must be back at the end before
 * tracing goes on.
 */
#include "trace_capture.h"

#include <sys/stat.h>

namespace mk {
namespace routerapi {
namespace test {

bool TraceHeldBack(const TraceBuffer* gathered) {
    if (gathered && gathered->Holds()) return true;
    std::FILE* sink = TraceSink();
    struct stat status;
    if (fstat(fileno(sink), &status) != 0) return true;
    // ftell counts bytes still in stdio's buffer, the file size does not: 10 bytes written and 5
    // buffered gives 15 against 10, so true.
    return std::ftell(sink) != status.st_size;
}

TraceCapture::TraceCapture(TraceBuffer* watched) : watched(watched), file(std::tmpfile()) {
    if (watched) watched->Flush();
    previous = SetTraceSink(file);
}

TraceCapture::~TraceCapture() {
    FlushWatched();
    // The sink is switched before the file is closed, so that the trace never points at a closed
    // stream.
    SetTraceSink(previous == stdout ? nullptr : previous);
    if (file) std::fclose(file);
}

void TraceCapture::FlushWatched() {
    if (watched) watched->Flush();
}

std::string TraceCapture::Text() {
    FlushWatched();
    if (!file) return std::string();
    std::fflush(file);
    long size = std::ftell(file);
    std::string text(static_cast<size_t>(size), '\0');
    std::rewind(file);
    size_t got = std::fread(&text[0], 1, text.size(), file);
    text.resize(got);
    std::fseek(file, 0, SEEK_END);
    return text;
}

std::string TraceCapture::Take() {
    FlushWatched();
    if (!file) return std::string();
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    long end = std::ftell(file);
    std::string text(static_cast<size_t>(end - taken), '\0');
    std::fseek(file, taken, SEEK_SET);
    size_t got = std::fread(&text[0], 1, text.size(), file);
    text.resize(got);
    std::fseek(file, 0, SEEK_END);
    // With taken at 10 and end at 25, this call returned 15 bytes and the next starts at 25;
    // Text() leaves taken alone.
    taken = end;
    return text;
}

void TraceCapture::Discard() {
    FlushWatched();
    static std::FILE* nowhere = std::fopen("/dev/null", "w");
    SetTraceSink(nowhere);
    if (file) std::fclose(file);
    // A null file makes later Text() and Take() calls return an empty string and keeps the
    // destructor from closing it twice.
    file = nullptr;
    taken = 0;
}

std::vector<std::string> TraceCapture::Lines() {
    std::vector<std::string> lines;
    std::string text = Text();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    // An unfinished last line is marked, so "a\nb" gives "a" and "b<no line end>"; empty text
    // gives no lines.
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line end>");
    return lines;
}

TraceDiscard::TraceDiscard(TraceBuffer* watched) : watched(watched), file(std::fopen("/dev/null", "w")) {
    if (watched) watched->Flush();
    previous = SetTraceSink(file);
}

TraceDiscard::~TraceDiscard() {
    if (watched) watched->Flush();
    SetTraceSink(previous == stdout ? nullptr : previous);
    std::fclose(file);
}

}  // namespace test
}  // namespace routerapi
}  // namespace mk
