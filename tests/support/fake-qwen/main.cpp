// A stand-in for the helper program `zervikon-qwen` in the client's tests. It takes the model
// folder as its only argument, like the helper, and reads its behaviour from the file
// "fake-mode" in that folder:
//   answer      one reply {"text":"antwoord N"} per request line (N counts from 1)
//   error       {"error":"Lokale verwerking mislukt."} to every request
//   both        {"text":"half","error":"Lokale verwerking mislukt."}
//   empty       {}
//   nonjson     a line that is not JSON
//   two         the replies to the first two requests in one write after the first request,
//               nothing after the second, then as "answer"
//   long N      a reply line of exactly N bytes before its line feed
//   exit        ends at start without reading anything
//   hang        reads the first request and then waits until it is ended
//   script      the helper's own line protocol: a line that is no request is refused as the helper
//               refuses it, a request whose images do not decode fails as there, and request N is
//               answered with the text of "fake-reply-N.txt", else of "fake-reply.txt", else fails
// Each start appends to "fake-log" in the folder: its pid, working folder, arguments, where its
// standard error goes and its environment; each request line is kept as "fake-request-N.json".
#include "QwenHelper/Protocol.h"

#include <QByteArray>
#include <QImage>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

extern char** environ;

namespace {

void writeAll(const std::string& bytes)
{
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::exit(3);
        }
        p += n;
        left -= size_t(n);
    }
}

std::string readLink(const char* path)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(path, buffer, sizeof buffer - 1);
    return n < 0 ? std::string() : std::string(buffer, size_t(n));
}

void logStart(const std::string& folder, int argc, char** argv)
{
    std::ofstream log(folder + "/fake-log", std::ios::app);
    char cwd[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    log << "start pid=" << ::getpid() << "\n";
    log << "cwd " << cwd << "\n";
    log << "argc " << argc << "\n";
    for (int i = 1; i < argc; ++i)
        log << "arg " << argv[i] << "\n";
    log << "stderr " << readLink("/proc/self/fd/2") << "\n";
    for (char** e = environ; *e; ++e)
        log << "env " << *e << "\n";
    log << "end\n";
}

// The whole contents of a file; none when it cannot be read.
std::optional<std::string> fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int runScript(const std::string& folder)
{
    const std::string invalidRequest = "Ongeldige aanvraag.";
    const std::string processingFailed = "Lokale verwerking mislukt.";
    QwenHelper::LineReader reader(STDIN_FILENO);
    std::string line;
    bool tooLong = false;
    int count = 0;
    while (reader.next(line, tooLong)) {
        ++count;
        std::ofstream(folder + "/fake-request-" + std::to_string(count) + ".json", std::ios::binary) << line;
        const std::optional<QwenHelper::Request> request =
            tooLong ? std::nullopt : QwenHelper::decodeRequest(line);
        if (!request) {
            writeAll(QwenHelper::replyLine(nullptr, &invalidRequest));
            continue;
        }
        bool decoded = request->images.size() <= 8;
        for (const std::string& text : request->images) {
            const std::optional<QByteArray> bytes = QwenHelper::decodeBase64Strict(text);
            decoded = decoded && bytes && !QImage::fromData(*bytes).isNull();
        }
        std::optional<std::string> answer = fileText(folder + "/fake-reply-" + std::to_string(count) + ".txt");
        if (!answer)
            answer = fileText(folder + "/fake-reply.txt");
        if (!decoded || !answer)
            writeAll(QwenHelper::replyLine(nullptr, &processingFailed));
        else
            writeAll(QwenHelper::replyLine(&*answer, nullptr));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: zervikon-qwen /local/model/directory\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    logStart(folder, argc, argv);
    std::string mode;
    long size = 0;
    {
        std::ifstream in(folder + "/fake-mode");
        in >> mode >> size;
    }
    if (mode == "exit")
        return 1;
    if (mode == "script")
        return runScript(folder);
    std::string line;
    int count = 0;
    while (std::getline(std::cin, line)) {
        ++count;
        std::ofstream(folder + "/fake-request-" + std::to_string(count) + ".json") << line;
        if (mode == "hang") {
            for (;;)
                ::pause();
        }
        if (mode == "error")
            writeAll("{\"error\":\"Lokale verwerking mislukt.\"}\n");
        else if (mode == "both")
            writeAll("{\"text\":\"half\",\"error\":\"Lokale verwerking mislukt.\"}\n");
        else if (mode == "empty")
            writeAll("{}\n");
        else if (mode == "nonjson")
            writeAll("geen json\n");
        else if (mode == "long") {
            const std::string head = "{\"text\":\"";
            const std::string tail = "\"}";
            writeAll(head + std::string(size_t(size) - head.size() - tail.size(), 'a') + tail + "\n");
        } else if (mode == "two" && count == 1)
            writeAll("{\"text\":\"een\"}\n{\"text\":\"twee\"}\n");
        else if (mode == "two" && count == 2)
            continue;
        else
            writeAll("{\"text\":\"antwoord " + std::to_string(count) + "\"}\n");
    }
    return 0;
}
