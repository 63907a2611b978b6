// The helper's CPU runtime at the real 4B shapes with random 4-bit weights made in memory, on 1, 2
// and 4 threads: decode speed against the streaming read bandwidth of its own weights and the
// vision tower's rate against the text prompt's, each measured in the same run, with the steal time
// and load the machine ran under beside each row; peak memory against weights + KV cache.
#include "LocalQwenVLM/ImageProcessor.h"
#include "LocalQwenVLM/Kernels.h"
#include "LocalQwenVLM/ModelContainer.h"
#include "LocalQwenVLM/TextModel.h"
#include "LocalQwenVLM/VisionModel.h"

#include <QImage>
#include <QPainter>
#include "tests/support/qwen/RandomWeights.h"

#include <immintrin.h>
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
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

// Memory that a bandwidth pass reads: spans in the order they lie.
struct Span {
    const unsigned char* data;
    std::size_t size;
};

// Spans cut into pieces of 64 KB, so that the threads share them evenly and each reads its own
// stretch of them in order.
std::vector<Span> pieces(const std::vector<Span>& spans)
{
    constexpr std::size_t kPiece = 65536;
    std::vector<Span> out;
    for (const Span& s : spans)
        for (std::size_t o = 0; o < s.size; o += kPiece)
            out.push_back({s.data + o, std::min(kPiece, s.size - o)});
    return out;
}

// The text weights of the model, every matrix that a decode step reads.
std::vector<Span> textWeightSpans(const ModelWeights& w)
{
    std::vector<Span> spans;
    auto add = [&](const Q4Matrix& m) {
        const std::size_t scaleBytes = std::size_t(m.rows) * std::size_t(m.groups()) * 2;
        spans.push_back({m.q, std::size_t(m.rows) * m.rowBytes()});
        spans.push_back({m.scales, scaleBytes});
        spans.push_back({m.biases, scaleBytes});
    };
    for (const TextLayerWeights& l : w.layers)
        for (const Q4Matrix* m : {&l.q, &l.k, &l.v, &l.o, &l.gate, &l.up, &l.down})
            add(*m);
    add(w.lmHead);
    return pieces(spans);
}

std::size_t bytesOf(const std::vector<Span>& spans)
{
    std::size_t bytes = 0;
    for (const Span& s : spans)
        bytes += s.size / 64 * 64;
    return bytes;
}

// The seconds of one streaming pass over the pieces (far more than the caches hold), bytesOf() bytes.
__attribute__((target("avx2"))) double passSeconds(const std::vector<Span>& spans, int threads)
{
    static volatile long long sink = 0;
    const auto t0 = Clock::now();
    long long total = 0;
#pragma omp parallel for schedule(static) num_threads(threads) reduction(+ : total)
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const unsigned char* p = spans[i].data;
        __m256i acc0 = _mm256_setzero_si256(), acc1 = _mm256_setzero_si256();
        for (std::size_t o = 0; o + 64 <= spans[i].size; o += 64) {
            acc0 = _mm256_add_epi64(acc0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + o)));
            acc1 = _mm256_add_epi64(acc1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + o + 32)));
        }
        acc0 = _mm256_add_epi64(acc0, acc1);
        total += _mm256_extract_epi64(acc0, 0) + _mm256_extract_epi64(acc0, 3);
    }
    const double t = seconds(t0, Clock::now());
    sink = sink + total;
    return t;
}

// Streaming read bandwidth over the pieces, best of three passes after one to warm up.
double readBandwidth(const std::vector<Span>& spans, int threads)
{
    passSeconds(spans, threads);
    double best = 1e9;
    for (int pass = 0; pass < 3; ++pass)
        best = std::min(best, passSeconds(spans, threads));
    return double(bytesOf(spans)) / best;
}

// The machine's state over an interval: steal time from /proc/stat (time the hypervisor gave this
// machine's CPUs to others) and the load average at its end.
struct MachineState {
    unsigned long long steal = 0, total = 0;
    static MachineState now()
    {
        MachineState m;
        std::ifstream in("/proc/stat");
        std::string cpu;
        in >> cpu;
        for (int field = 0; field < 10; ++field) {
            unsigned long long v = 0;
            if (!(in >> v))
                break;
            m.total += v;
            if (field == 7)
                m.steal = v;
        }
        return m;
    }
    static double load()
    {
        std::ifstream in("/proc/loadavg");
        double one = 0;
        in >> one;
        return one;
    }
};

double stealPercent(const MachineState& a, const MachineState& b)
{
    return b.total > a.total ? 100.0 * double(b.steal - a.steal) / double(b.total - a.total) : 0.0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// One row of the table: a thread count's prompt, decode and vision figures.
struct Row {
    int threads = 0;
    int decodeThreads = 0; // the threads the decode steps settled on
    int promptTokens = 0;
    double prefillRate = 0;      // prompt tokens/s, the mean of the runs before and after the tower
    double prefillMadds = 0;     // multiply-adds/s, the same
    double decodeRate = 0;       // tokens/s, from the median step
    double bandwidth = 0;        // bytes/s over the weights, from the median pass
    double bufferBandwidth = 0;  // bytes/s over a fresh buffer, its best pass, for comparison
    double decodeLimit = 0;      // tokens/s that the bandwidth allows
    double decodeShare = 0;      // the decode rate over that limit
    double shareOfBest = 0;      // the same against the best pass over the weights
    double visionMadds = 0;      // multiply-adds/s
    double steal = 0, load = 0;
};

// Multiply-adds of one text position: every matrix once, plus attention over `context` keys.
double layerMultiplyAdds(const TextConfig& c, int context)
{
    const double h = c.hidden, q = double(c.heads) * c.headDim, kv = double(c.kvHeads) * c.headDim;
    return c.layers * (h * q + 2 * h * kv + q * h + 3 * h * c.intermediate + 2.0 * q * context);
}

// A prompt of `tokens` tokens in the blocks the helper program uses; returns its seconds.
double prompt(const TextModel& model, TextModel::Session& session, int tokens, std::vector<float>& logits)
{
    const TextConfig& c = model.config();
    constexpr int block = ModelContainer::kPrefillBlock;
    std::vector<float> embeds(std::size_t(block) * c.hidden);
    std::vector<int> positions(3 * block);
    const auto t0 = Clock::now();
    for (int start = 0; start < tokens; start += block) {
        const int n = std::min(block, tokens - start);
        for (int i = 0; i < n; ++i) {
            model.embed((start + i) * 7919 % 150000, embeds.data() + std::size_t(i) * c.hidden);
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a * n + i)] = start + i;
        }
        model.forward(session, embeds.data(), n, positions.data(), nullptr, start + n == tokens ? logits.data() : nullptr);
    }
    return seconds(t0, Clock::now());
}

// A fresh prompt of `tokens` tokens: its rate in tokens/s and multiply-adds/s (attention over
// half the prompt on average; the output head for the last token only).
std::pair<double, double> promptRate(const TextModel& model, int tokens)
{
    const TextConfig& c = model.config();
    auto session = model.newSession(tokens);
    std::vector<float> logits(std::size_t(c.vocab));
    const double s = prompt(model, *session, tokens, logits);
    return {tokens / s, (tokens * layerMultiplyAdds(c, tokens / 2) + double(c.hidden) * c.vocab) / s};
}

// The decode figures of one thread count after a prompt: `steps` decode steps, each just after a
// bandwidth pass, so that the two see the same state of a shared machine; the rate and the limit
// are their medians. The bandwidth is that of the weights themselves: in a virtual machine one
// region of memory can stream 10-15 % slower than another (where the host placed its pages), so no
// decode step can beat a pass over the bytes it reads, from where they lie, while a fresh buffer
// may lie elsewhere. The buffer's best pass, and the share against the best pass over the weights,
// are printed beside them.
void measureDecode(const RandomModel& weights, const TextModel& model, int promptTokens, int steps,
                   const std::vector<Span>& buffer, Row& row)
{
    const TextConfig& c = model.config();
    // A session's first steps time its thread counts (ThreadChoice); they are not counted.
    constexpr int kWarmSteps = 5;
    auto session = model.newSession(promptTokens + kWarmSteps + steps + 1);
    std::vector<float> logits(std::size_t(c.vocab)), embed(std::size_t(c.hidden));
    prompt(model, *session, promptTokens, logits);
    // One decode step reads every weight once and the KV cache of the context so far.
    const double bytesPerToken = double(weights.textWeightBytes())
        + double(model.cacheBytesPerPosition()) * (promptTokens + kWarmSteps + steps / 2);
    const std::vector<Span> weightSpans = textWeightSpans(weights.weights());
    const double weightBytes = double(bytesOf(weightSpans));
    row.bufferBandwidth = readBandwidth(buffer, row.threads);
    int token = argmax(logits.data(), c.vocab), position = promptTokens;
    auto step = [&] {
        const auto t0 = Clock::now();
        model.embed(token, embed.data());
        const int pos[3] = {position, position, position};
        model.forward(*session, embed.data(), 1, pos, nullptr, logits.data());
        token = argmax(logits.data(), c.vocab);
        ++position;
        return seconds(t0, Clock::now());
    };
    passSeconds(weightSpans, row.threads);
    for (int i = 0; i < kWarmSteps; ++i)
        step();
    std::vector<double> passTimes, stepTimes;
    for (int i = 0; i < steps; ++i) {
        row.decodeThreads = session->decodeThreads();
        double pass = passSeconds(weightSpans, row.threads);
        if (row.decodeThreads != row.threads) // the better of the two counts' passes is the limit
            pass = std::min(pass, passSeconds(weightSpans, row.decodeThreads));
        passTimes.push_back(pass);
        stepTimes.push_back(step());
    }
    row.decodeRate = 1 / median(stepTimes);
    row.bandwidth = weightBytes / median(passTimes);
    row.decodeLimit = row.bandwidth / bytesPerToken;
    row.decodeShare = row.decodeRate / row.decodeLimit;
    row.shareOfBest = row.decodeRate / (weightBytes / *std::min_element(passTimes.begin(), passTimes.end()) / bytesPerToken);
}

// A synthetic scanned page: ruled lines and dark strokes on near-white paper.
QImage pageImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(248, 247, 244));
    QPainter painter(&image);
    for (int y = 120; y < height - 60; y += 70) {
        painter.setPen(QPen(QColor(170, 190, 220), 2));
        painter.drawLine(100, y, width - 100, y);
        painter.setPen(QPen(QColor(30, 40, 120), 4));
        for (int x = 140 + (y * 37) % 200; x < width - 300; x += 260)
            painter.drawLine(x, y - 30, x + 120, y - 8);
    }
    return image;
}

struct RequestTiming {
    double vision = 0, prefill = 0, decode = 0;
    int imageTokens = 0, promptTokens = 0;
};

// One whole request: a page image, a text prompt of `textTokens` tokens and `answerTokens` answer
// tokens, the way the helper runs it.
RequestTiming wholeRequest(const TextModel& text, const VisionModel& vision, int threads, int textTokens, int answerTokens)
{
    setThreadCount(threads);
    RequestTiming r;
    const TextConfig& c = text.config();
    const auto t0 = Clock::now();
    PreprocessorConfig pre;
    const ImagePatches patches = preprocessImage(pageImage(2000, 1400), pre, imageTokenBudget());
    const VisionModel::Features f = vision.encode(patches);
    const auto t1 = Clock::now();
    r.imageTokens = f.tokens;
    const int n = textTokens + f.tokens;
    r.promptTokens = n;
    auto session = text.newSession(n + answerTokens);
    std::vector<float> embeds(std::size_t(64) * c.hidden), logits(std::size_t(c.vocab));
    std::vector<int> positions(3 * 64), rowOf(std::size_t(n), -1);
    const int imageStart = 15;
    for (int i = 0; i < f.tokens; ++i)
        rowOf[std::size_t(imageStart + i)] = i;
    DeepstackInput deepstack;
    for (const auto& level : f.deepstack)
        deepstack.levels.push_back(level.data());
    for (int start = 0; start < n; start += 64) {
        const int count = std::min(64, n - start);
        for (int i = 0; i < count; ++i) {
            const int k = start + i, row = rowOf[std::size_t(k)];
            if (row >= 0)
                std::copy_n(f.merged.data() + std::size_t(row) * c.hidden, c.hidden, embeds.data() + std::size_t(i) * c.hidden);
            else
                text.embed(k * 7919 % 150000, embeds.data() + std::size_t(i) * c.hidden);
            for (int a = 0; a < 3; ++a)
                positions[std::size_t(a * count + i)] = k;
        }
        deepstack.rowOf = rowOf.data() + start;
        text.forward(*session, embeds.data(), count, positions.data(), &deepstack, start + count == n ? logits.data() : nullptr);
    }
    const auto t2 = Clock::now();
    int token = argmax(logits.data(), c.vocab);
    for (int i = 0; i < answerTokens; ++i) {
        text.embed(token, embeds.data());
        const int pos[3] = {n + i, n + i, n + i};
        text.forward(*session, embeds.data(), 1, pos, nullptr, logits.data());
        token = argmax(logits.data(), c.vocab);
    }
    r.vision = seconds(t0, t1);
    r.prefill = seconds(t1, t2);
    r.decode = seconds(t2, Clock::now());
    return r;
}

// The best rate of many short passes of `loop`, which runs `steps` steps of `perStep` operations
// from registers: the core's own speed, whatever else the machine runs.
double bestRate(void (*loop)(long), double perStep)
{
    const long steps = 20000;
    double best = 1e9;
    for (int pass = 0; pass < 300; ++pass) {
        const auto t0 = Clock::now();
        loop(steps);
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return double(steps) * perStep / best;
}

// The 4-bit kernel on one core with its operands in cache (no memory bound), against the core's
// own peak: vpmaddubsw, the multiply of every 32 multiply-adds of the AVX2 kernels, measured from
// registers (eight independent chains, the best of many short runs).
__attribute__((target("avx2"))) void maddubsSteps(long steps)
{
    __m256i a0 = _mm256_set1_epi8(1), a1 = _mm256_set1_epi8(2), a2 = _mm256_set1_epi8(3), a3 = _mm256_set1_epi8(4),
            a4 = _mm256_set1_epi8(5), a5 = _mm256_set1_epi8(6), a6 = _mm256_set1_epi8(7), a7 = _mm256_set1_epi8(8);
    const __m256i b = _mm256_set1_epi8(-5);
    for (long n = 0; n < steps; ++n) {
        a0 = _mm256_maddubs_epi16(a0, b);
        a1 = _mm256_maddubs_epi16(a1, b);
        a2 = _mm256_maddubs_epi16(a2, b);
        a3 = _mm256_maddubs_epi16(a3, b);
        a4 = _mm256_maddubs_epi16(a4, b);
        a5 = _mm256_maddubs_epi16(a5, b);
        a6 = _mm256_maddubs_epi16(a6, b);
        a7 = _mm256_maddubs_epi16(a7, b);
        __asm__ volatile("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6), "+x"(a7));
    }
}

double maddubsPeak() { return bestRate(maddubsSteps, 8 * 32); }

// The same for vpdpbusd on 512 bits, the multiply of every 64 multiply-adds of the AVX-512 tier
// (which also sums them into int32, where vpmaddubsw needs a vpmaddwd and an add after it).
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void dpbusdSteps(long steps)
{
    __m512i a0 = _mm512_set1_epi8(1), a1 = _mm512_set1_epi8(2), a2 = _mm512_set1_epi8(3), a3 = _mm512_set1_epi8(4),
            a4 = _mm512_set1_epi8(5), a5 = _mm512_set1_epi8(6), a6 = _mm512_set1_epi8(7), a7 = _mm512_set1_epi8(8);
    const __m512i b = _mm512_set1_epi8(3), c = _mm512_set1_epi8(-5);
    for (long n = 0; n < steps; ++n) {
        a0 = _mm512_dpbusd_epi32(a0, b, c);
        a1 = _mm512_dpbusd_epi32(a1, b, c);
        a2 = _mm512_dpbusd_epi32(a2, b, c);
        a3 = _mm512_dpbusd_epi32(a3, b, c);
        a4 = _mm512_dpbusd_epi32(a4, b, c);
        a5 = _mm512_dpbusd_epi32(a5, b, c);
        a6 = _mm512_dpbusd_epi32(a6, b, c);
        a7 = _mm512_dpbusd_epi32(a7, b, c);
        __asm__ volatile("" : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3), "+v"(a4), "+v"(a5), "+v"(a6), "+v"(a7));
    }
}

double dpbusdPeak() { return bestRate(dpbusdSteps, 8 * 64); }

void kernelTable(const Kernels& kernels)
{
    setThreadCount(1);
    QwenTest::Q4Storage w;
    const int rows = 128, cols = 2560;
    QwenTest::fillQ4(w, rows, cols, 3, 0.05f);
    std::vector<float> x(std::size_t(64) * cols);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(int(i * 2654435761u % 2001) - 1000) / 1000.0f;
    std::vector<float> y(std::size_t(64) * rows);
    // The best of many short passes: the core's own speed, whatever else the machine runs.
    auto rate = [&](const Q8Rows& q) {
        kernels.q4Rows(w.matrix, q, y.data(), rows, 0, rows);
        double best = 1e9;
        const auto start = Clock::now();
        while (seconds(start, Clock::now()) < 0.5) {
            const auto t0 = Clock::now();
            kernels.q4Rows(w.matrix, q, y.data(), rows, 0, rows);
            best = std::min(best, seconds(t0, Clock::now()));
        }
        return double(rows) * cols * q.tokens / best;
    };
    Q8Rows prompt, plain, one;
    prompt.quantize(x.data(), 64, cols, cols);
    plain = prompt;
    plain.qi.clear();
    one.quantize(x.data(), 1, cols, cols);
    const double interleaved = rate(prompt), perGroup = rate(plain), decode = rate(one), peak = maddubsPeak();
    std::printf("\n4-bit kernel on one core, operands in cache (%d x %d, G multiply-adds/s):\n", rows, cols);
    std::printf("  prompt tiles, 8 groups interleaved: %.1f\n  prompt tiles, one group at a time: %.1f\n"
                "  decode (one token): %.1f\n  core peak, vpmaddubsw alone (32 multiply-adds each): %.1f\n",
                interleaved / 1e9, perGroup / 1e9, decode / 1e9, peak / 1e9);
    if (kernels.tier == KernelTier::Avx512Vnni) {
        const double vnni = dpbusdPeak();
        std::printf("  core peak, vpdpbusd alone (64 multiply-adds each, 512 bits): %.1f\n", vnni / 1e9);
        std::printf("  prompt kernel at %.0f%% of the vpdpbusd peak\n", 100 * interleaved / vnni);
    } else {
        std::printf("  prompt kernel at %.0f%% of that peak\n", 100 * interleaved / peak);
    }
    std::fflush(stdout);
}

// f32 FMA alone from registers on one core (eight independent chains, the best of many short runs),
// on the tier's own vector width.
__attribute__((target("avx512f"))) void fmaZmmSteps(long steps)
{
    __m512 a0 = _mm512_set1_ps(1), a1 = _mm512_set1_ps(2), a2 = _mm512_set1_ps(3), a3 = _mm512_set1_ps(4),
           a4 = _mm512_set1_ps(5), a5 = _mm512_set1_ps(6), a6 = _mm512_set1_ps(7), a7 = _mm512_set1_ps(8);
    const __m512 b = _mm512_set1_ps(0.999999f), c = _mm512_set1_ps(1e-7f);
    for (long n = 0; n < steps; ++n) {
        a0 = _mm512_fmadd_ps(a0, b, c);
        a1 = _mm512_fmadd_ps(a1, b, c);
        a2 = _mm512_fmadd_ps(a2, b, c);
        a3 = _mm512_fmadd_ps(a3, b, c);
        a4 = _mm512_fmadd_ps(a4, b, c);
        a5 = _mm512_fmadd_ps(a5, b, c);
        a6 = _mm512_fmadd_ps(a6, b, c);
        a7 = _mm512_fmadd_ps(a7, b, c);
        __asm__ volatile("" : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3), "+v"(a4), "+v"(a5), "+v"(a6), "+v"(a7));
    }
}

double fmaPeakZmm() { return bestRate(fmaZmmSteps, 8 * 16); }

__attribute__((target("avx2,fma"))) void fmaYmmSteps(long steps)
{
    __m256 a0 = _mm256_set1_ps(1), a1 = _mm256_set1_ps(2), a2 = _mm256_set1_ps(3), a3 = _mm256_set1_ps(4),
           a4 = _mm256_set1_ps(5), a5 = _mm256_set1_ps(6), a6 = _mm256_set1_ps(7), a7 = _mm256_set1_ps(8);
    const __m256 b = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1e-7f);
    for (long n = 0; n < steps; ++n) {
        a0 = _mm256_fmadd_ps(a0, b, c);
        a1 = _mm256_fmadd_ps(a1, b, c);
        a2 = _mm256_fmadd_ps(a2, b, c);
        a3 = _mm256_fmadd_ps(a3, b, c);
        a4 = _mm256_fmadd_ps(a4, b, c);
        a5 = _mm256_fmadd_ps(a5, b, c);
        a6 = _mm256_fmadd_ps(a6, b, c);
        a7 = _mm256_fmadd_ps(a7, b, c);
        __asm__ volatile("" : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6), "+x"(a7));
    }
}

double fmaPeakYmm() { return bestRate(fmaYmmSteps, 8 * 8); }

// The best of many short passes of `body` over half a second on one core.
template<typename F>
double bestSeconds(F&& body)
{
    body();
    double best = 1e9;
    const auto start = Clock::now();
    while (seconds(start, Clock::now()) < 0.5) {
        const auto t0 = Clock::now();
        body();
        best = std::min(best, seconds(t0, Clock::now()));
    }
    return best;
}

// The vision tower's kernels on one core: the bf16 product as one job chunk of the tower runs it,
// and a two-block tower at the real widths (with one deepstack merger) on a 32 x 32 patch image.
void visionKernelTable(const Kernels& kernels)
{
    setThreadCount(1);
    const int rows = 256, cols = 1024, tokens = 256;
    QwenTest::Bf16Storage w, bias;
    QwenTest::fillBf16(w, {rows, cols}, 5, 0, 0.03f);
    QwenTest::fillBf16(bias, {rows}, 6, 0, 0.1f);
    std::vector<float> x(std::size_t(tokens) * cols), y(std::size_t(tokens) * rows);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = float(int(i * 2654435761u % 2001) - 1000) / 1000.0f;
    const double product = double(rows) * cols * tokens / bestSeconds([&] {
        kernels.bf16Rows(w.tensor.data, bias.tensor.data, cols, x.data(), cols, tokens, y.data(), rows, 0, rows, false);
    });

    // One attention job's shape in the tower: 64 queries of one head against every key.
    const int queries = 64, keys = 5120, width = 64;
    std::vector<float> q(std::size_t(queries) * width), kt(std::size_t(keys) * width), v(kt.size()),
        o(std::size_t(queries) * width);
    for (std::size_t i = 0; i < kt.size(); ++i) {
        kt[i] = float(int(i * 2654435761u % 2001) - 1000) / 1000.0f;
        v[i] = float(int(i * 40503u % 2001) - 1000) / 1000.0f;
    }
    for (std::size_t i = 0; i < q.size(); ++i)
        q[i] = float(int(i * 7919u % 2001) - 1000) / 1000.0f;
    const double attention = 2.0 * queries * keys * width / bestSeconds([&] {
        kernels.attendF32(q.data(), width, queries, kt.data(), v.data(), width, keys, width, 0.125f, o.data(), width);
    });

    ModelConfig config = qwen3vl4bConfig();
    config.text.layers = 0;
    config.text.vocab = 64;
    config.vision.depth = 2;
    config.vision.deepstack = {0};
    const RandomModel weights(config, 7, true);
    const VisionModel tower(config, weights.weights(), kernels);
    ImagePatches image;
    image.gridH = image.gridW = 32;
    image.patchValues = 16 * 16 * 3;
    image.values.resize(std::size_t(image.gridH) * image.gridW * image.patchValues);
    for (std::size_t i = 0; i < image.values.size(); ++i)
        image.values[i] = float(int(i * 2654435761u % 2001) - 1000) / 1000.0f;
    tower.encode(image);
    const auto t0 = Clock::now();
    tower.encode(image);
    const double towerSeconds = seconds(t0, Clock::now());
    const double towerRate = tower.multiplyAdds(image.gridH * image.gridW) / towerSeconds;
    const double peak = kernels.tier == KernelTier::Avx512Vnni ? fmaPeakZmm() : fmaPeakYmm();
    std::printf("\nvision kernels on one core (G multiply-adds/s):\n");
    std::printf("  bf16 product, %d x %d weights against %d tokens: %.1f\n", rows, cols, tokens, product / 1e9);
    std::printf("  attention, %d queries against %d keys of width %d: %.1f\n", queries, keys, width, attention / 1e9);
    std::printf("  two blocks and two mergers, %d patches: %.1f (%.2f s)\n", image.gridH * image.gridW,
                towerRate / 1e9, towerSeconds);
    std::printf("  core peak, f32 FMA alone (%d bits): %.1f\n", kernels.tier == KernelTier::Avx512Vnni ? 512 : 256,
                peak / 1e9);
    std::fflush(stdout);
}

// The vision tower's rate on a page image of 1,280 merged tokens (64 x 80 patches), the size the
// helper's default token cap gives a scanned page.
double visionRate(const VisionModel& vision)
{
    ImagePatches page;
    page.gridH = 64;
    page.gridW = 80;
    page.patchValues = 16 * 16 * 3;
    page.values.assign(std::size_t(page.gridH) * page.gridW * page.patchValues, 0.1f);
    const auto t0 = Clock::now();
    vision.encode(page);
    return vision.multiplyAdds(page.gridH * page.gridW) / seconds(t0, Clock::now());
}

void printTable(const std::vector<Row>& rows)
{
    std::printf("\n%7s %9s %9s %10s %9s %10s %6s %6s %12s %9s %9s %8s %7s %5s\n", "threads", "read GB/s", "buffer",
                "decode t/s", "(threads)", "limit t/s", "share", "best", "prompt t/s", "prompt G", "vision G", "vis/pr",
                "steal%", "load");
    for (const Row& r : rows)
        std::printf("%7d %9.1f %9.1f %10.2f %9d %10.2f %6.2f %6.2f %12.1f %9.1f %9.1f %8.2f %7.1f %5.1f\n", r.threads,
                    r.bandwidth / 1e9, r.bufferBandwidth / 1e9, r.decodeRate, r.decodeThreads, r.decodeLimit,
                    r.decodeShare, r.shareOfBest, r.prefillRate, r.prefillMadds / 1e9, r.visionMadds / 1e9,
                    r.visionMadds / r.prefillMadds, r.steal, r.load);
    std::printf("(read: the median of 24 passes over the text weights, the limit; buffer: the best of 3 passes over a "
                "fresh 2 GB buffer; decode: the median of 24 steps, each just after a pass; share: decode over limit; "
                "best: the same against the best pass; prompt: 512 tokens before and after the tower; prompt and "
                "vision G: G multiply-adds/s; steal%%: steal time of all CPUs over the row, from /proc/stat; load: the "
                "1-minute load average at the row's end)\n");
}

} // namespace

int main(int argc, char** argv)
{
    // --kernel: the kernels on one core only; --text: the rows without the vision tower and whole
    // requests.
    const bool kernelOnly = argc > 1 && std::strcmp(argv[1], "--kernel") == 0;
    const bool textOnly = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const int all = defaultThreadCount();
    const Kernels& kernels = selectKernels();
    std::printf("zervikon-qwen runtime at the Qwen3-VL-4B shapes (random 4-bit text weights in memory)\n");
    std::printf("CPU: %s, %d threads in the affinity mask, kernel tier %s; load %.1f at the start\n", cpuName().c_str(),
                all, kernels.name, MachineState::load());
    if (kernelOnly) {
        kernelTable(kernels);
        visionKernelTable(kernels);
        return 0;
    }
    setThreadCount(all);
    const auto build0 = Clock::now();
    const RandomModel weights(qwen3vl4bConfig(), 42, true);
    std::printf("weights: %.2f GB of 4-bit text weights, made in %.1f s\n", weights.textWeightBytes() / 1e9,
                seconds(build0, Clock::now()));
    const TextModel model(weights.config(), weights.weights(), kernels);
    const VisionModel vision(weights.config(), weights.weights(), kernels);

    // The peak memory of a whole request first, before the bandwidth buffer exists.
    const int requestThreads = std::min(all, 4);
    const RequestTiming request = wholeRequest(model, vision, requestThreads, 300, 64);
    const std::size_t peak = peakResidentBytes();
    const double modelBytes = double(weights.weightBytes())
        + double(model.cacheBytesPerPosition()) * (request.promptTokens + 64);

    const std::vector<unsigned char> bufferBytes(std::size_t(2) << 30, 1);
    const std::vector<Span> buffer = pieces({{bufferBytes.data(), bufferBytes.size()}});
    std::vector<Row> rows;
    for (int threads : {1, 2, 4}) {
        if (threads > all)
            break;
        setThreadCount(threads);
        Row row;
        row.threads = threads;
        const MachineState before = MachineState::now();
        // Prompts of 512 tokens, the rate the vision tower's is compared to (as the earlier
        // measurements of that target took it), just before and after the tower.
        measureDecode(weights, model, 512, 24, buffer, row);
        row.promptTokens = 512;
        auto [tokensBefore, maddsBefore] = promptRate(model, row.promptTokens);
        double tokensAfter = tokensBefore, maddsAfter = maddsBefore;
        if (!textOnly) {
            row.visionMadds = visionRate(vision);
            std::tie(tokensAfter, maddsAfter) = promptRate(model, row.promptTokens);
        }
        row.prefillRate = (tokensBefore + tokensAfter) / 2;
        row.prefillMadds = (maddsBefore + maddsAfter) / 2;
        row.steal = stealPercent(before, MachineState::now());
        row.load = MachineState::load();
        rows.push_back(row);
        std::printf("%d thread%s measured (steal %.1f%%, load %.1f)\n", threads, threads > 1 ? "s" : "", row.steal,
                    row.load);
        std::fflush(stdout);
    }
    printTable(rows);
    std::printf("\nwhole request on %d threads (2000 x 1400 page, %d image + %d text tokens, 64 answer tokens): %.1f s "
                "(image %.1f s, prompt %.1f s, answer %.1f s)\n",
                requestThreads, request.imageTokens, request.promptTokens - request.imageTokens,
                request.vision + request.prefill + request.decode, request.vision, request.prefill, request.decode);
    std::printf("peak resident %.2f GB; weights + KV cache of the request %.2f GB\n\n", peak / 1e9, modelBytes / 1e9);
    for (const Row& r : rows) {
        std::printf("target decode_bandwidth_share_%dt: %.2f >= 0.85 ratio\n", r.threads, r.decodeShare);
        if (!textOnly)
            std::printf("target vision_over_prefill_rate_%dt: %.2f >= 0.5 ratio\n", r.threads,
                        r.visionMadds / r.prefillMadds);
    }
    std::printf("target prefill_over_decode_%dt: %.1f >= 8 ratio\n", rows.back().threads,
                rows.back().prefillRate / rows.back().decodeRate);
    std::printf("target memory_over_model: %.2f <= 1.25 ratio\n", peak / modelBytes);
    if (!textOnly) {
        kernelTable(kernels);
        visionKernelTable(kernels);
    }
    return 0;
}
