// The helper's CPU runtime at the real 4B shapes with random 4-bit weights made in memory: decode
// and prompt speed against the machine's streaming read bandwidth, measured in the same run, and
// peak memory against weights + KV cache.
#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/TextModel.h"
#include "tests/support/qwen/RandomWeights.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace LocalQwen;
using QwenTest::RandomModel;
using QwenTest::qwen3vl4bConfig;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string cpuName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0)
            return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

std::size_t peakResidentBytes()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

// Streaming read bandwidth over a buffer far larger than the caches, best of three passes.
__attribute__((target("avx2"))) double readBandwidth(const std::vector<unsigned char>& buffer, int threads)
{
    double best = 0;
    volatile long long sink = 0;
    for (int pass = 0; pass < 4; ++pass) {
        const auto t0 = Clock::now();
        long long total = 0;
        const std::size_t chunks = buffer.size() / 4096;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(+ : total)
        for (std::size_t c = 0; c < chunks; ++c) {
            const __m256i* p = reinterpret_cast<const __m256i*>(buffer.data() + c * 4096);
            __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
            for (int i = 0; i < 128; i += 2) {
                acc0 = _mm256_add_epi64(acc0, _mm256_load_si256(p + i));
                acc1 = _mm256_add_epi64(acc1, _mm256_load_si256(p + i + 1));
            }
            acc0 = _mm256_add_epi64(acc0, acc1);
            total += _mm256_extract_epi64(acc0, 0) + _mm256_extract_epi64(acc0, 3);
        }
        const double t = seconds(t0, Clock::now());
        sink = sink + total;
        if (pass > 0)
            best = std::max(best, double(buffer.size()) / t);
    }
    return best;
}

struct Figures {
    int threads = 0;
    double bandwidth = 0;
    double decodeRate = 0;
    double decodeLimit = 0;
    int promptTokens = 0;
    double prefillRate = 0;
};

Figures measure(const TextModel& model, int threads, int promptTokens, int decodeTokens, std::size_t* peakAfterRun,
                std::size_t* cacheBytes)
{
    setThreadCount(threads);
    Figures f;
    f.threads = threads;
    f.promptTokens = promptTokens;
    const TextConfig& c = model.config();
    auto session = model.newSession(promptTokens + decodeTokens + 1);
    std::vector<float> embeds(std::size_t(64) * c.hidden), logits(std::size_t(c.vocab));
    std::vector<int> positions(3 * 64);
    const auto t0 = Clock::now();
    for (int start = 0; start < promptTokens; start += 64) {
        const int n = std::min(64, promptTokens - start);
        for (int i = 0; i < n; ++i) {
            model.embed((start + i) * 7919 % 150000, embeds.data() + std::size_t(i) * c.hidden);
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a * n + i)] = start + i;
        }
        model.forward(*session, embeds.data(), n, positions.data(), nullptr,
                      start + n == promptTokens ? logits.data() : nullptr);
    }
    const auto t1 = Clock::now();
    f.prefillRate = promptTokens / seconds(t0, t1);
    int token = argmax(logits.data(), c.vocab);
    const auto t2 = Clock::now();
    for (int i = 0; i < decodeTokens; ++i) {
        model.embed(token, embeds.data());
        const int p = promptTokens + i;
        const int pos[3] = {p, p, p};
        model.forward(*session, embeds.data(), 1, pos, nullptr, logits.data());
        token = argmax(logits.data(), c.vocab);
    }
    f.decodeRate = decodeTokens / seconds(t2, Clock::now());
    if (peakAfterRun)
        *peakAfterRun = peakResidentBytes();
    if (cacheBytes)
        *cacheBytes = session->cacheBytes();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "--decode") == 0;
    const int all = defaultThreadCount();
    const Kernels& kernels = selectKernels();
    std::printf("zervikon-qwen runtime at the Qwen3-VL-4B text shapes (random 4-bit weights in memory)\n");
    std::printf("CPU: %s, %d threads in the affinity mask, kernel tier %s\n", cpuName().c_str(), all, kernels.name);
    setThreadCount(all);
    const auto build0 = Clock::now();
    const RandomModel weights(qwen3vl4bConfig(), 42, false);
    std::printf("weights: %.2f GB of 4-bit text weights, made in %.1f s\n", weights.textWeightBytes() / 1e9,
                seconds(build0, Clock::now()));
    const TextModel model(weights.config(), weights.weights(), kernels);

    // All threads first, so that the peak memory is read before the bandwidth buffer exists.
    std::size_t peak = 0, cache = 0;
    measure(model, all, 8, 2, nullptr, nullptr); // touches every page of the weights once
    if (quick) {
        const Figures f = measure(model, all, 64, 16, nullptr, nullptr);
        std::printf("%d threads: decode %.2f tok/s, prompt %.1f tok/s (64)\n", all, f.decodeRate, f.prefillRate);
        return 0;
    }
    std::vector<Figures> rows;
    rows.push_back(measure(model, all, 512, 32, &peak, &cache));
    if (all > 2)
        for (int threads : {2, 1})
            rows.insert(rows.begin(), measure(model, threads, 128, 8, nullptr, nullptr));

    const std::vector<unsigned char> buffer(std::size_t(2) << 30, 1);
    for (Figures& f : rows) {
        f.bandwidth = readBandwidth(buffer, f.threads);
        // One decode step reads every weight once and the KV cache of the context so far.
        const double bytesPerToken = double(weights.textWeightBytes())
            + double(model.cacheBytesPerPosition()) * (f.promptTokens + 16);
        f.decodeLimit = f.bandwidth / bytesPerToken;
    }
    std::printf("\n%8s %12s %14s %14s %8s %20s %15s\n", "threads", "read GB/s", "decode tok/s", "limit tok/s",
                "share", "prompt tok/s (len)", "prompt/decode");
    for (const Figures& f : rows)
        std::printf("%8d %12.1f %14.2f %14.2f %8.2f %14.1f (%3d) %15.1f\n", f.threads, f.bandwidth / 1e9,
                    f.decodeRate, f.decodeLimit, f.decodeRate / f.decodeLimit, f.prefillRate, f.promptTokens,
                    f.prefillRate / f.decodeRate);
    const Figures& best = rows.back();
    const double modelBytes = double(weights.weightBytes()) + double(cache);
    std::printf("\npeak resident %.2f GB; weights + KV cache of %d positions %.2f GB\n", peak / 1e9, 512 + 32 + 1,
                modelBytes / 1e9);
    std::printf("target decode_bandwidth_share: %.2f >= 0.7 ratio\n", best.decodeRate / best.decodeLimit);
    std::printf("target prefill_over_decode: %.1f >= 8 ratio\n", best.prefillRate / best.decodeRate);
    std::printf("target memory_over_model: %.2f <= 1.25 ratio\n", peak / modelBytes);
    return 0;
}
