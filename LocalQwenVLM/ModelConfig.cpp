/*
 * Turns config.json into checked numbers, then uses them to look up the weight tensors by name,
 * type and exact shape. parseModelConfig has to come first: bindWeights divides and multiplies the
 * configured sizes without checking them again. Binder remembers the names it has handed out, so a
 * last pass can refuse a file with a tensor that was not asked for. A failed check throws
 * LoadError, so the caller gets a complete result or none.
 */
#include "LocalQwenVLM/ModelConfig.h"

#include "LocalQwenVLM/Numeric.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

namespace LocalQwen {

// The index counts elements, not bytes, over the flattened tensor; it is not compared with shape
// here, so the caller keeps it in range.
float Bf16Tensor::at(std::size_t i) const { return loadBf16(data, i); }

namespace {

// A missing key reads as -1 and fails the sign test. The upper bound is tested before the cast, so
// int(d) cannot overflow, and the last comparison rejects fractions: 12.5 becomes 12, which
// differs.
int requireInt(const QJsonObject& o, const char* key, const char* where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    const double d = v.toDouble(-1);
    if (!v.isDouble() || d <= 0 || d > 1e9 || d != double(int(d)))
        throw LoadError(std::string(where) + "." + key + " is missing or not a positive integer");
    return int(d);
}

double requireNumber(const QJsonObject& o, const char* key, const char* where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !(v.toDouble() > 0))
        throw LoadError(std::string(where) + "." + key + " is missing or not a positive number");
    return v.toDouble();
}

// Gives -1, the same value ModelConfig starts with, when the key is absent or not a number, so
// these ids never stop a load.
int optionalTokenId(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? int(v.toDouble()) : -1;
}

// Sorts the keys into the three global settings and everything else, which must be a layer name
// holding an object. An override may only repeat the supported format: a layer with group_size 64
// and bits 4 passes, one with bits 8 throws, because the kernels and Q4Matrix know a single
// layout.
void checkQuantization(const QJsonObject& q)
{
    auto plain = [](const QJsonObject& o) {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QString k = it.key();
            if (k == QLatin1String("group_size")) {
                if (it.value().toDouble() != 64)
                    return false;
            } else if (k == QLatin1String("bits")) {
                if (it.value().toDouble() != 4)
                    return false;
            } else if (k == QLatin1String("mode")) {
                if (it.value().toString() != QLatin1String("affine"))
                    return false;
            } else {
                return false;
            }
        }
        // The loop only judges keys that are present, so the two required ones are checked here;
        // mode may be left out.
        return o.contains(QLatin1String("group_size")) && o.contains(QLatin1String("bits"));
    };
    QJsonObject global;
    for (auto it = q.begin(); it != q.end(); ++it) {
        const QString k = it.key();
        if (k == QLatin1String("group_size") || k == QLatin1String("bits") || k == QLatin1String("mode"))
            global.insert(k, it.value());
        else if (!it.value().isObject() || !plain(it.value().toObject())) // a per-layer override
            throw LoadError("unknown quantization for " + k.toStdString());
    }
    if (!plain(global))
        throw LoadError("unknown quantization (only affine 4-bit in groups of 64 is supported)");
}

} // namespace

QJsonObject readJsonObject(const std::string& path, const char* what)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(ModelFile(path, what, kSettingsFileLimit).readAll(), &error);
    // Valid JSON with an array at the top parses without error, hence the second test.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw LoadError(std::string(what) + " is not a JSON object");
    return doc.object();
}

ModelConfig parseModelConfig(const std::string& path)
{
    const QJsonObject root = readJsonObject(path, "config.json");

    bool knownArchitecture = false;
    for (const QJsonValue& a : root.value(QLatin1String("architectures")).toArray())
        knownArchitecture |= a.toString() == QLatin1String("Qwen3VLForConditionalGeneration");
    if (!knownArchitecture && root.value(QLatin1String("model_type")).toString() != QLatin1String("qwen3_vl"))
        throw LoadError("config.json names an unknown model (expected Qwen3VLForConditionalGeneration)");

    // The first key wins by being present, even when its value is unusable; the second is read
    // only when the first is absent.
    const QJsonValue quantization = root.contains(QLatin1String("quantization"))
        ? root.value(QLatin1String("quantization")) : root.value(QLatin1String("quantization_config"));
    if (!quantization.isObject())
        throw LoadError("config.json has no quantization (an unquantized folder is not supported)");
    checkQuantization(quantization.toObject());

    ModelConfig c;
    // A missing section becomes an empty object, so the first requireInt reports it as a missing
    // hidden_size.
    const QJsonObject t = root.value(QLatin1String("text_config")).toObject();
    TextConfig& tc = c.text;
    tc.hidden = requireInt(t, "hidden_size", "text_config");
    tc.layers = requireInt(t, "num_hidden_layers", "text_config");
    tc.heads = requireInt(t, "num_attention_heads", "text_config");
    tc.kvHeads = requireInt(t, "num_key_value_heads", "text_config");
    // The division is safe from zero because heads has already passed requireInt. With hidden 4096
    // and 32 heads it gives 128.
    tc.headDim = t.contains(QLatin1String("head_dim")) ? requireInt(t, "head_dim", "text_config") : tc.hidden / tc.heads;
    tc.intermediate = requireInt(t, "intermediate_size", "text_config");
    tc.vocab = requireInt(t, "vocab_size", "text_config");
    tc.rmsEps = float(requireNumber(t, "rms_norm_eps", "text_config"));
    tc.ropeTheta = requireNumber(t, "rope_theta", "text_config");
    // The text section's own setting takes precedence over the root's. With neither, embeddings
    // count as untied, although the struct's initial value is true.
    const QJsonValue tie = t.contains(QLatin1String("tie_word_embeddings")) ? t.value(QLatin1String("tie_word_embeddings"))
                                                                             : root.value(QLatin1String("tie_word_embeddings"));
    tc.tiedEmbeddings = tie.toBool(false);
    const QJsonObject rope = t.value(QLatin1String("rope_scaling")).toObject();
    const QJsonArray section = rope.value(QLatin1String("mrope_section")).toArray();
    if (section.size() != 3 || !rope.value(QLatin1String("mrope_interleaved")).toBool(false))
        throw LoadError("text_config.rope_scaling must be interleaved multimodal rotary with three sections");
    const QString ropeType = rope.value(QLatin1String("rope_type")).toString(QStringLiteral("default"));
    if (ropeType != QLatin1String("default"))
        throw LoadError("unknown rope_type");
    int slots = 0;
    for (int i = 0; i < 3; ++i) {
        // A fraction or a non-number also reads as -1 and is refused; a section of zero slots is
        // allowed.
        tc.mropeSection[i] = section.at(i).toInt(-1);
        if (tc.mropeSection[i] < 0)
            throw LoadError("bad mrope_section");
        slots += tc.mropeSection[i];
    }
    // Each slot is one rotation angle acting on a pair of elements, so sections 24, 20 and 20 make
    // 64 slots and need a headDim of 128. The second test lets every key/value head serve the same
    // number of query heads.
    if (slots * 2 != tc.headDim || tc.heads % tc.kvHeads != 0)
        throw LoadError("text_config head layout is inconsistent");
    // These three are the column counts of the 4-bit matrices. Binder::q4 divides columns by 64
    // and by 8, so a width of 100 would give one group and lose 36 columns. The key/value width is
    // only a row count and needs no such test.
    if (tc.hidden % 64 || tc.intermediate % 64 || (tc.heads * tc.headDim) % 64)
        throw LoadError("text widths must be multiples of the group size");

    const QJsonObject v = root.value(QLatin1String("vision_config")).toObject();
    VisionConfig& vc = c.vision;
    vc.depth = requireInt(v, "depth", "vision_config");
    vc.hidden = requireInt(v, "hidden_size", "vision_config");
    vc.intermediate = requireInt(v, "intermediate_size", "vision_config");
    vc.heads = requireInt(v, "num_heads", "vision_config");
    vc.patch = requireInt(v, "patch_size", "vision_config");
    vc.temporalPatch = requireInt(v, "temporal_patch_size", "vision_config");
    vc.merge = requireInt(v, "spatial_merge_size", "vision_config");
    vc.positions = requireInt(v, "num_position_embeddings", "vision_config");
    vc.outHidden = requireInt(v, "out_hidden_size", "vision_config");
    vc.inChannels = v.contains(QLatin1String("in_channels")) ? requireInt(v, "in_channels", "vision_config") : 3;
    // A bad entry becomes -1 here and is caught by the range check further down.
    for (const QJsonValue& i : v.value(QLatin1String("deepstack_visual_indexes")).toArray())
        vc.deepstack.push_back(i.toInt(-1));
    const QString act = v.value(QLatin1String("hidden_act")).toString(QStringLiteral("gelu_pytorch_tanh"));
    if (act != QLatin1String("gelu_pytorch_tanh"))
        throw LoadError("unknown vision activation");
    // Finds the smallest side whose square reaches positions: 2304 stops at 48 and passes, 2300
    // also stops at 48 but is refused because 48 * 48 differs. At the limit of requireInt the side
    // stays near 31623, whose square still fits an int.
    int side = 0;
    while (side * side < vc.positions)
        ++side;
    // The output width must equal the text width because merged image features take the place of
    // text embeddings. Testing hidden % heads first makes the head width in the next test exact:
    // 1024 over 16 heads is 64, a multiple of 4.
    if (side * side != vc.positions || vc.inChannels != 3 || vc.outHidden != tc.hidden || vc.hidden % vc.heads
        || (vc.hidden / vc.heads) % 4 || vc.merge != 2)
        throw LoadError("vision_config is inconsistent");
    for (int i : vc.deepstack)
        if (i < 0 || i >= vc.depth)
            throw LoadError("deepstack index outside the vision blocks");
    if (int(vc.deepstack.size()) > tc.layers)
        throw LoadError("more deepstack features than text blocks");

    c.imageTokenId = optionalTokenId(root, "image_token_id");
    c.visionStartTokenId = optionalTokenId(root, "vision_start_token_id");
    c.visionEndTokenId = optionalTokenId(root, "vision_end_token_id");
    return c;
}

namespace {

// Hands out tensors by name and keeps a record of them. It holds a reference to the file, which
// must outlive it, and serves one bindWeights call.
class Binder {
public:
    explicit Binder(const SafeTensorsFile& file) : m_file(file) {}

    // The returned reference points into the file's own table, so nothing is copied.
    const TensorView& take(const std::string& name, DType type, std::vector<std::int64_t> shape)
    {
        const TensorView* t = m_file.find(name);
        if (!t)
            throw LoadError("missing tensor " + name);
        // Shapes must match in rank and in every dimension; the same element count in another
        // arrangement is refused.
        if (t->dtype != type || t->shape != shape) {
            std::string want, have;
            for (auto d : shape) want += std::to_string(d) + ",";
            for (auto d : t->shape) have += std::to_string(d) + ",";
            throw LoadError("tensor " + name + " is " + dtypeName(t->dtype) + "[" + have + "], expected "
                            + dtypeName(type) + "[" + want + "]");
        }
        // insert reports false for a name already taken, which exposes two fields asking for the
        // same tensor.
        if (!m_used.insert(name).second)
            throw LoadError("tensor " + name + " bound twice");
        return *t;
    }

    Bf16Tensor bf16(const std::string& name, std::vector<std::int64_t> shape)
    {
        // The shape is copied into take because it is moved into the result on the next line.
        const TensorView& t = take(name, DType::BF16, shape);
        return Bf16Tensor {std::move(shape), t.data};
    }

    Q4Matrix q4(const std::string& prefix, int rows, int cols)
    {
        Q4Matrix m;
        m.rows = rows;
        m.cols = cols;
        // One 32-bit word packs eight 4-bit elements, so 4096 columns are 512 words, or the 2048
        // bytes rowBytes gives, with 64 scales and 64 biases per row.
        m.q = take(prefix + ".weight", DType::U32, {rows, cols / 8}).data;
        m.scales = take(prefix + ".scales", DType::BF16, {rows, cols / 64}).data;
        m.biases = take(prefix + ".biases", DType::BF16, {rows, cols / 64}).data;
        return m;
    }

    // The first layer keeps the width and the second maps it to the output. The norm's width is
    // separate because the main merger normalizes single patches while the deepstack ones
    // normalize merged groups.
    MergerWeights merger(const std::string& p, int normWidth, int in, int out)
    {
        MergerWeights m;
        m.normW = bf16(p + ".norm.weight", {normWidth});
        m.normB = bf16(p + ".norm.bias", {normWidth});
        m.fc1W = bf16(p + ".linear_fc1.weight", {in, in});
        m.fc1B = bf16(p + ".linear_fc1.bias", {in});
        m.fc2W = bf16(p + ".linear_fc2.weight", {out, in});
        m.fc2B = bf16(p + ".linear_fc2.bias", {out});
        return m;
    }

    // Meaningful only after the last take; called earlier, it would reject tensors still waiting
    // to be bound.
    void requireAllUsed() const
    {
        for (const auto& [name, view] : m_file.tensors())
            if (!m_used.count(name))
                throw LoadError("unexpected tensor " + name);
    }

private:
    const SafeTensorsFile& m_file;
    std::set<std::string> m_used;
};

} // namespace

// The result holds pointers, not weight bytes, so the file's mapping must last as long as the
// weights are used.
ModelWeights bindWeights(const SafeTensorsFile& file, const ModelConfig& config)
{
    const TextConfig& t = config.text;
    const VisionConfig& v = config.vision;
    Binder b(file);
    ModelWeights w;
    const std::string lm = "language_model.model.";
    w.embed = b.q4(lm + "embed_tokens", t.vocab, t.hidden);
    // When tied, the view is copied rather than bound again, since a second take of the same names
    // would throw. A file that still carries its own lm_head then fails the final check as
    // unexpected.
    w.lmHead = t.tiedEmbeddings ? w.embed : b.q4("language_model.lm_head", t.vocab, t.hidden);
    for (int i = 0; i < t.layers; ++i) {
        const std::string p = lm + "layers." + std::to_string(i) + ".";
        TextLayerWeights l;
        l.inputNorm = b.bf16(p + "input_layernorm.weight", {t.hidden});
        l.postNorm = b.bf16(p + "post_attention_layernorm.weight", {t.hidden});
        // Rows are outputs and columns inputs. The output projection below therefore swaps the
        // two: it takes all heads side by side and returns to the hidden width.
        l.q = b.q4(p + "self_attn.q_proj", t.heads * t.headDim, t.hidden);
        l.k = b.q4(p + "self_attn.k_proj", t.kvHeads * t.headDim, t.hidden);
        l.v = b.q4(p + "self_attn.v_proj", t.kvHeads * t.headDim, t.hidden);
        l.o = b.q4(p + "self_attn.o_proj", t.hidden, t.heads * t.headDim);
        l.qNorm = b.bf16(p + "self_attn.q_norm.weight", {t.headDim});
        l.kNorm = b.bf16(p + "self_attn.k_norm.weight", {t.headDim});
        l.gate = b.q4(p + "mlp.gate_proj", t.intermediate, t.hidden);
        l.up = b.q4(p + "mlp.up_proj", t.intermediate, t.hidden);
        l.down = b.q4(p + "mlp.down_proj", t.hidden, t.intermediate);
        w.layers.push_back(l);
    }
    w.finalNorm = b.bf16(lm + "norm.weight", {t.hidden});

    const std::string vt = "vision_tower.";
    // A merger sees merge * merge neighbouring patches as one vector, so hidden 1024 with merge 2
    // gives 4096.
    const int merged = v.hidden * v.merge * v.merge;
    // Channels come last in the expected shape; a file with them in second place is refused, not
    // transposed.
    w.patchW = b.bf16(vt + "patch_embed.proj.weight", {v.hidden, v.temporalPatch, v.patch, v.patch, v.inChannels});
    w.patchB = b.bf16(vt + "patch_embed.proj.bias", {v.hidden});
    w.posEmbed = b.bf16(vt + "pos_embed.weight", {v.positions, v.hidden});
    for (int i = 0; i < v.depth; ++i) {
        const std::string p = vt + "blocks." + std::to_string(i) + ".";
        VisionBlockWeights k;
        k.norm1w = b.bf16(p + "norm1.weight", {v.hidden});
        k.norm1b = b.bf16(p + "norm1.bias", {v.hidden});
        k.norm2w = b.bf16(p + "norm2.weight", {v.hidden});
        k.norm2b = b.bf16(p + "norm2.bias", {v.hidden});
        // Query, key and value share one matrix, hence three times hidden rows.
        k.qkvW = b.bf16(p + "attn.qkv.weight", {3 * v.hidden, v.hidden});
        k.qkvB = b.bf16(p + "attn.qkv.bias", {3 * v.hidden});
        k.projW = b.bf16(p + "attn.proj.weight", {v.hidden, v.hidden});
        k.projB = b.bf16(p + "attn.proj.bias", {v.hidden});
        k.fc1W = b.bf16(p + "mlp.linear_fc1.weight", {v.intermediate, v.hidden});
        k.fc1B = b.bf16(p + "mlp.linear_fc1.bias", {v.intermediate});
        k.fc2W = b.bf16(p + "mlp.linear_fc2.weight", {v.hidden, v.intermediate});
        k.fc2B = b.bf16(p + "mlp.linear_fc2.bias", {v.hidden});
        w.visionBlocks.push_back(k);
    }
    w.merger = b.merger(vt + "merger", v.hidden, merged, v.outHidden);
    // The name uses the position in the deepstack list, not the block number: indexes 5, 11 and 17
    // bind mergers 0, 1 and 2.
    for (std::size_t i = 0; i < v.deepstack.size(); ++i)
        w.deepstackMergers.push_back(b.merger(vt + "deepstack_merger_list." + std::to_string(i), merged, merged, v.outHidden));
    b.requireAllUsed();
    return w;
}

} // namespace LocalQwen
