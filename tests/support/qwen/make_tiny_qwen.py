#!/usr/bin/python3
"""Writes a tiny Qwen3-VL model folder in the exact format of the 4-bit MLX folder (same tensor
names, affine 4-bit in groups of 64, bf16, an odd safetensors header length; small widths, patch 16
and merge 2 kept) and the reference outputs of a plain float forward pass.

Usage: make_tiny_qwen.py OUTPUT_FOLDER EXPECTED_JSON
Needs python3-numpy (Debian). The outputs are committed, so the tests need no numpy.
"""
import json
import math
import re
import struct
import sys

import numpy as np

ADDED = ["<|endoftext|>", "<|im_start|>", "<|im_end|>", "<|object_ref_start|>", "<|object_ref_end|>",
         "<|box_start|>", "<|box_end|>", "<|quad_start|>", "<|quad_end|>", "<|vision_start|>",
         "<|vision_end|>", "<|vision_pad|>", "<|image_pad|>", "<|video_pad|>", "<tool_call>", "</tool_call>",
         "<|fim_prefix|>", "<|fim_middle|>", "<|fim_suffix|>", "<|fim_pad|>", "<|repo_name|>", "<|file_sep|>",
         "<tool_response>", "</tool_response>", "<think>", "</think>"]
SPECIAL = set(ADDED[:14]) | {ADDED[16], ADDED[17], ADDED[18], ADDED[19], ADDED[20], ADDED[21]}
MERGES = 100
VOCAB = 384

TEXT = dict(hidden=64, layers=3, heads=4, kv_heads=2, head_dim=16, intermediate=128, theta=5000000.0,
            mrope=[4, 2, 2], eps=1e-6)
VISION = dict(depth=4, hidden=16, intermediate=32, heads=2, patch=16, temporal=2, merge=2, positions=16,
              deepstack=[0, 2, 3])

SPLIT = (r"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*|\s*[\r\n]+"
         r"|\s+(?!\S)|\s+")
# The same split for ASCII text, in Python's re.
ASCII_SPLIT = re.compile(r"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\nA-Za-z0-9]?[A-Za-z]+|[0-9]| ?[^\sA-Za-z0-9]+[\r\n]*"
                         r"|\s*[\r\n]+|\s+(?!\S)|\s+")

CORPUS = """Schrijf je naam op de lijn. Vraag 1a: bereken de oppervlakte van de driehoek.
De leerling heeft het antwoord goed. Which name is written here? Answer with the name only.
The question label is at the top of the answer. Jan de Vries, Anna Jansen en Sophie Bakker.
Geef de coordinaten van het vraagnummer. Opgave 2: leg uit waarom de grafiek stijgt.
"""


def bytes_to_unicode():
    printable = list(range(33, 127)) + list(range(161, 173)) + list(range(174, 256))
    table, extra = {}, 0
    for b in range(256):
        if b in printable:
            table[b] = chr(b)
        else:
            table[b] = chr(256 + extra)
            extra += 1
    return table


BYTE_CHAR = bytes_to_unicode()
CHAR_BYTE = {c: b for b, c in BYTE_CHAR.items()}


def to_symbols(piece):
    return [BYTE_CHAR[b] for b in piece.encode("utf-8")]


def train_merges(corpus, count):
    words = {}
    for piece in ASCII_SPLIT.findall(corpus):
        key = tuple(to_symbols(piece))
        words[key] = words.get(key, 0) + 1
    merges = []
    for _ in range(count):
        pairs = {}
        for word, freq in words.items():
            for a, b in zip(word, word[1:]):
                pairs[(a, b)] = pairs.get((a, b), 0) + freq
        if not pairs:
            break
        best = max(sorted(pairs), key=lambda p: pairs[p])
        merges.append(best)
        merged = {}
        for word, freq in words.items():
            out, i = [], 0
            while i < len(word):
                if i + 1 < len(word) and (word[i], word[i + 1]) == best:
                    out.append(word[i] + word[i + 1])
                    i += 2
                else:
                    out.append(word[i])
                    i += 1
            merged[tuple(out)] = merged.get(tuple(out), 0) + freq
        words = merged
    return merges


class TinyTokenizer:
    def __init__(self, merges):
        self.vocab = {BYTE_CHAR[b]: b for b in range(256)}
        for a, b in merges:
            self.vocab.setdefault(a + b, len(self.vocab))
        self.ranks = {pair: r for r, pair in enumerate(merges)}
        self.added = {}
        for t in ADDED:
            self.added[t] = len(self.vocab) + len(self.added)
        self.id_bytes = {i: bytes(CHAR_BYTE[c] for c in s) for s, i in self.vocab.items()}
        for t, i in self.added.items():
            self.id_bytes[i] = t.encode()

    def size(self):
        return len(self.vocab) + len(self.added)

    def encode_piece(self, piece):
        word = to_symbols(piece)
        while len(word) > 1:
            ranked = [(self.ranks.get((a, b), 1 << 30), i) for i, (a, b) in enumerate(zip(word, word[1:]))]
            rank, i = min(ranked)
            if rank == 1 << 30:
                break
            word = word[:i] + [word[i] + word[i + 1]] + word[i + 2:]
        return [self.vocab[s] for s in word]

    def encode(self, text):
        assert all(ord(c) < 128 for c in text), "the reference tokenizer handles ASCII only"
        pattern = "(" + "|".join(re.escape(t) for t in sorted(self.added, key=len, reverse=True)) + ")"
        ids = []
        for part in re.split(pattern, text):
            if part in self.added:
                ids.append(self.added[part])
            elif part:
                for piece in ASCII_SPLIT.findall(part):
                    ids += self.encode_piece(piece)
        return ids

    def decode(self, ids):
        return b"".join(self.id_bytes.get(i, b"") for i in ids).decode("utf-8", errors="replace")

    def json(self, merges):
        added = [{"id": i, "content": t, "single_word": False, "lstrip": False, "rstrip": False,
                  "normalized": False, "special": t in SPECIAL} for t, i in self.added.items()]
        return {
            "version": "1.0", "truncation": None, "padding": None, "added_tokens": added,
            "normalizer": {"type": "NFC"},
            "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
                {"type": "Split", "pattern": {"Regex": SPLIT}, "behavior": "Isolated", "invert": False},
                {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False}]},
            "post_processor": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False,
                               "use_regex": False},
            "decoder": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False},
            "model": {"type": "BPE", "dropout": None, "unk_token": None, "continuing_subword_prefix": "",
                      "end_of_word_suffix": "", "fuse_unk": False, "byte_fallback": False, "ignore_merges": False,
                      "vocab": self.vocab, "merges": [[a, b] for a, b in merges]},
        }


def bf16_bits(x):
    bits = np.asarray(x, dtype=np.float32).view(np.uint32).astype(np.uint64)
    rounding = ((bits >> 16) & 1) + 0x7FFF
    return ((bits + rounding) >> 16).astype(np.uint16)


def bf16_value(bits):
    return (bits.astype(np.uint32) << 16).view(np.float32).astype(np.float64)


class Writer:
    def __init__(self):
        self.tensors = []  # (name, dtype, shape, bytes)
        self.values = {}   # name -> float64 array as the reference sees it
        self.raw = {}      # 4-bit tensors: name -> (q, scale bits, bias bits)

    def bf16(self, name, array):
        bits = bf16_bits(array)
        self.tensors.append((name, "BF16", list(bits.shape), bits.tobytes()))
        self.values[name] = bf16_value(bits)
        return self.values[name]

    def q4(self, name, rows, cols, rng, std, row_scale=None):
        q = rng.integers(0, 16, size=(rows, cols)).astype(np.uint32)
        groups = cols // 64
        scale = rng.normal(0, 1, size=(rows, groups)) * 0.3 * std / 4.6 + std / 4.6
        scale *= rng.choice([-1.0, 1.0], size=(rows, groups))
        bias = -7.5 * scale + rng.normal(0, 0.1 * std, size=(rows, groups))
        if row_scale is not None:
            scale *= row_scale[:, None]
            bias *= row_scale[:, None]
        sbits, bbits = bf16_bits(scale), bf16_bits(bias)
        self.tensors.append((name + ".weight", "U32", [rows, cols // 8], None))
        self.tensors.append((name + ".scales", "BF16", [rows, groups], None))
        self.tensors.append((name + ".biases", "BF16", [rows, groups], None))
        self.raw[name] = (q, sbits, bbits)
        self._pack(name)
        return self.values[name]

    def _pack(self, name):
        q, sbits, bbits = self.raw[name]
        words = np.zeros((q.shape[0], q.shape[1] // 8), dtype=np.uint32)
        for k in range(8):
            words |= q[:, k::8] << (4 * k)
        packed = {".weight": words.astype("<u4").tobytes(), ".scales": sbits.tobytes(), ".biases": bbits.tobytes()}
        self.tensors = [(n, d, sh, packed[n[len(name):]] if n.startswith(name + ".") and n[len(name):] in packed else b)
                        for n, d, sh, b in self.tensors]
        self.values[name] = (np.repeat(bf16_value(sbits), 64, axis=1) * q.astype(np.float64)
                             + np.repeat(bf16_value(bbits), 64, axis=1))

    def set_q4_row(self, name, row, vector):
        """Quantizes one row to the given values (affine 4-bit per group of 64)."""
        q, sbits, bbits = self.raw[name]
        for g in range(q.shape[1] // 64):
            part = vector[64 * g:64 * g + 64]
            lo, hi = float(part.min()), float(part.max())
            sb, bb = bf16_bits(np.array([(hi - lo) / 15])), bf16_bits(np.array([lo]))
            scale, bias = bf16_value(sb)[0], bf16_value(bb)[0]
            q[row, 64 * g:64 * g + 64] = np.clip(np.round((part - bias) / scale), 0, 15).astype(np.uint32)
            sbits[row, g], bbits[row, g] = sb[0], bb[0]
        self._pack(name)

    def save(self, path):
        header, offset = {"__metadata__": {"format": "mlx"}}, 0
        for name, dtype, shape, data in self.tensors:
            header[name] = {"dtype": dtype, "shape": shape, "data_offsets": [offset, offset + len(data)]}
            offset += len(data)
        text = json.dumps(header, separators=(",", ":"))
        if len(text) % 2 == 0:
            text += " "
        with open(path, "wb") as f:
            f.write(struct.pack("<Q", len(text)))
            f.write(text.encode())
            for _, _, _, data in self.tensors:
                f.write(data)


def make_weights(rng):
    w = Writer()
    t, v = TEXT, VISION
    H, hd = t["hidden"], t["head_dim"]
    lm = "language_model.model."
    # Line feeds are made a likely answer token: reply lines must escape them.
    row_scale = np.ones(VOCAB)
    row_scale[ord("\n")] = 2.5
    w.q4(lm + "embed_tokens", VOCAB, H, rng, 0.3, row_scale)
    for i in range(t["layers"]):
        p = lm + "layers.%d." % i
        w.bf16(p + "input_layernorm.weight", rng.normal(1.0, 0.1, H))
        w.bf16(p + "post_attention_layernorm.weight", rng.normal(1.0, 0.1, H))
        w.q4(p + "self_attn.q_proj", t["heads"] * hd, H, rng, 1 / math.sqrt(H))
        w.q4(p + "self_attn.k_proj", t["kv_heads"] * hd, H, rng, 1 / math.sqrt(H))
        w.q4(p + "self_attn.v_proj", t["kv_heads"] * hd, H, rng, 1 / math.sqrt(H))
        w.q4(p + "self_attn.o_proj", H, t["heads"] * hd, rng, 2.0 / math.sqrt(H))
        w.bf16(p + "self_attn.q_norm.weight", rng.normal(1.0, 0.1, hd))
        w.bf16(p + "self_attn.k_norm.weight", rng.normal(1.0, 0.1, hd))
        w.q4(p + "mlp.gate_proj", t["intermediate"], H, rng, 1 / math.sqrt(H))
        w.q4(p + "mlp.up_proj", t["intermediate"], H, rng, 1 / math.sqrt(H))
        w.q4(p + "mlp.down_proj", H, t["intermediate"], rng, 2.0 / math.sqrt(t["intermediate"]))
    w.bf16(lm + "norm.weight", rng.normal(1.0, 0.1, H))
    vt, hv = "vision_tower.", v["hidden"]
    merged = hv * v["merge"] ** 2
    w.bf16(vt + "patch_embed.proj.weight",
           rng.normal(0, 1 / math.sqrt(1536), (hv, v["temporal"], v["patch"], v["patch"], 3)))
    w.bf16(vt + "patch_embed.proj.bias", rng.normal(0, 0.1, hv))
    w.bf16(vt + "pos_embed.weight", rng.normal(0, 0.5, (v["positions"], hv)))
    for i in range(v["depth"]):
        p = vt + "blocks.%d." % i
        w.bf16(p + "norm1.weight", rng.normal(1.0, 0.1, hv))
        w.bf16(p + "norm1.bias", rng.normal(0, 0.1, hv))
        w.bf16(p + "norm2.weight", rng.normal(1.0, 0.1, hv))
        w.bf16(p + "norm2.bias", rng.normal(0, 0.1, hv))
        w.bf16(p + "attn.qkv.weight", rng.normal(0, 1 / math.sqrt(hv), (3 * hv, hv)))
        w.bf16(p + "attn.qkv.bias", rng.normal(0, 0.1, 3 * hv))
        w.bf16(p + "attn.proj.weight", rng.normal(0, 0.5 / math.sqrt(hv), (hv, hv)))
        w.bf16(p + "attn.proj.bias", rng.normal(0, 0.1, hv))
        w.bf16(p + "mlp.linear_fc1.weight", rng.normal(0, 1 / math.sqrt(hv), (v["intermediate"], hv)))
        w.bf16(p + "mlp.linear_fc1.bias", rng.normal(0, 0.1, v["intermediate"]))
        w.bf16(p + "mlp.linear_fc2.weight", rng.normal(0, 0.5 / math.sqrt(v["intermediate"]), (hv, v["intermediate"])))
        w.bf16(p + "mlp.linear_fc2.bias", rng.normal(0, 0.1, hv))

    def merger(p, norm_width):
        w.bf16(p + "norm.weight", rng.normal(1.0, 0.1, norm_width))
        w.bf16(p + "norm.bias", rng.normal(0, 0.1, norm_width))
        w.bf16(p + "linear_fc1.weight", rng.normal(0, 1 / math.sqrt(merged), (merged, merged)))
        w.bf16(p + "linear_fc1.bias", rng.normal(0, 0.1, merged))
        w.bf16(p + "linear_fc2.weight", rng.normal(0, 1 / math.sqrt(merged), (H, merged)))
        w.bf16(p + "linear_fc2.bias", rng.normal(0, 0.1, H))

    merger(vt + "merger.", hv)
    for i in range(len(v["deepstack"])):
        merger(vt + "deepstack_merger_list.%d." % i, merged)
    return w


# ---- the reference forward pass, plain float64 ----

def rms_norm(x, weight, eps):
    return x / np.sqrt(np.mean(x * x, axis=-1, keepdims=True) + eps) * weight


def rope_tables(positions):
    """positions: 3 x n (time, row, column) -> cos, sin of shape n x head_dim/2."""
    t = TEXT
    hd = t["head_dim"]
    slots = hd // 2
    inv = (1.0 / (t["theta"] ** (np.arange(0, hd, 2, dtype=np.float64) / hd))).astype(np.float32).astype(np.float64)
    axis = np.zeros(slots, dtype=int)
    for j in range(slots):
        if j % 3 == 1 and j < 3 * t["mrope"][1]:
            axis[j] = 1
        elif j % 3 == 2 and j < 3 * t["mrope"][2]:
            axis[j] = 2
    pos = np.asarray(positions, dtype=np.float64)
    angles = pos[axis, :].T * inv[None, :]
    return np.cos(angles), np.sin(angles)


def rotate(x, cos, sin):
    half = x.shape[-1] // 2
    a, b = x[..., :half], x[..., half:]
    return np.concatenate([a * cos - b * sin, b * cos + a * sin], axis=-1)


def text_forward(values, embeds, positions, deepstack=None):
    """All positions at once (causal); returns the logits of every position."""
    return final_hidden(values, embeds, positions, deepstack) @ values["language_model.model.embed_tokens"].T


def final_hidden(values, embeds, positions, deepstack=None):
    """The final normed hidden states of every position."""
    t = TEXT
    H, hd, nh, nkv = t["hidden"], t["head_dim"], t["heads"], t["kv_heads"]
    lm = "language_model.model."
    x = embeds.copy()
    n = x.shape[0]
    cos, sin = rope_tables(positions)
    cos, sin = cos[:, None, :], sin[:, None, :]
    mask = np.triu(np.full((n, n), -np.inf), 1)
    for i in range(t["layers"]):
        p = lm + "layers.%d." % i
        h = rms_norm(x, values[p + "input_layernorm.weight"], t["eps"])
        q = (h @ values[p + "self_attn.q_proj"].T).reshape(n, nh, hd)
        k = (h @ values[p + "self_attn.k_proj"].T).reshape(n, nkv, hd)
        v = (h @ values[p + "self_attn.v_proj"].T).reshape(n, nkv, hd)
        q = rotate(rms_norm(q, values[p + "self_attn.q_norm.weight"], t["eps"]), cos, sin)
        k = rotate(rms_norm(k, values[p + "self_attn.k_norm.weight"], t["eps"]), cos, sin)
        out = np.zeros((n, nh, hd))
        for head in range(nh):
            kh = head // (nh // nkv)
            scores = q[:, head, :] @ k[:, kh, :].T / math.sqrt(hd) + mask
            scores = np.exp(scores - scores.max(axis=1, keepdims=True))
            scores /= scores.sum(axis=1, keepdims=True)
            out[:, head, :] = scores @ v[:, kh, :]
        x = x + out.reshape(n, nh * hd) @ values[p + "self_attn.o_proj"].T
        h = rms_norm(x, values[p + "post_attention_layernorm.weight"], t["eps"])
        g = h @ values[p + "mlp.gate_proj"].T
        u = h @ values[p + "mlp.up_proj"].T
        x = x + (g / (1 + np.exp(-g)) * u) @ values[p + "mlp.down_proj"].T
        if deepstack is not None and i < len(deepstack[1]):
            rows, features = deepstack
            x[rows] += features[i]
    return rms_norm(x, values[lm + "norm.weight"], t["eps"])


# ---- the reference vision tower and image processor (transformers' order of things) ----

MIN_PIXELS, MAX_PIXELS = 4096, 16777216


def smart_resize(height, width, factor, min_pixels, max_pixels):
    if max(height, width) / min(height, width) > 200:
        raise ValueError("aspect ratio over 200")
    h_bar = round(height / factor) * factor
    w_bar = round(width / factor) * factor
    if h_bar * w_bar > max_pixels:
        beta = math.sqrt((height * width) / max_pixels)
        h_bar = max(factor, math.floor(height / beta / factor) * factor)
        w_bar = max(factor, math.floor(width / beta / factor) * factor)
    elif h_bar * w_bar < min_pixels:
        beta = math.sqrt(min_pixels / (height * width))
        h_bar = math.ceil(height * beta / factor) * factor
        w_bar = math.ceil(width * beta / factor) * factor
    return h_bar, w_bar


def convert_to_rgb(image):
    from PIL import Image
    if image.mode == "RGB":
        return image
    rgba = image.convert("RGBA")
    background = Image.new("RGBA", rgba.size, (255, 255, 255))
    return Image.alpha_composite(background, rgba).convert("RGB")


def image_patches(image, min_pixels=MIN_PIXELS, max_pixels=MAX_PIXELS):
    """PIL image -> (flatten patches N x (C*T*P*P), grid_h, grid_w), as the image processor does it."""
    from PIL import Image
    v = VISION
    P, M, T = v["patch"], v["merge"], v["temporal"]
    image = convert_to_rgb(image)
    h, w = smart_resize(image.height, image.width, P * M, min_pixels, max_pixels)
    image = image.resize((w, h), resample=Image.BICUBIC)
    pixels = np.asarray(image, dtype=np.float64).transpose(2, 0, 1) / 255.0
    pixels = (pixels - 0.5) / 0.5
    frames = np.stack([pixels] * T)  # a still image is two identical frames
    gh, gw = h // P, w // P
    patches = frames.reshape(1, T, 3, gh // M, M, P, gw // M, M, P).transpose(0, 3, 6, 4, 7, 2, 1, 5, 8)
    return patches.reshape(gh * gw, 3 * T * P * P), gh, gw


def layer_norm(x, w, b, eps=1e-6):
    mean = x.mean(axis=-1, keepdims=True)
    var = ((x - mean) ** 2).mean(axis=-1, keepdims=True)
    return (x - mean) / np.sqrt(var + eps) * w + b


def gelu_tanh(x):
    return 0.5 * x * (1 + np.tanh(math.sqrt(2 / math.pi) * (x + 0.044715 * x ** 3)))


_erf = np.vectorize(math.erf)


def gelu_erf(x):
    return 0.5 * x * (1 + _erf(x / math.sqrt(2)))


def vision_forward(values, patches, gh, gw):
    v = VISION
    vt, H, P, T, M = "vision_tower.", v["hidden"], v["patch"], v["temporal"], v["merge"]
    n = patches.shape[0]
    heads, hd = v["heads"], v["hidden"] // v["heads"]
    weight = values[vt + "patch_embed.proj.weight"]  # [H, T, P, P, C]
    x = patches.reshape(n, 3, T, P, P).transpose(0, 2, 3, 4, 1).reshape(n, -1) @ weight.reshape(H, -1).T
    x = x + values[vt + "patch_embed.proj.bias"]
    side = int(round(math.sqrt(v["positions"])))
    hs, ws = np.linspace(0, side - 1, gh), np.linspace(0, side - 1, gw)
    table = values[vt + "pos_embed.weight"]
    grid = np.zeros((gh, gw, H))
    for r in range(gh):
        for c in range(gw):
            y0, x0 = int(hs[r]), int(ws[c])
            y1, x1 = min(y0 + 1, side - 1), min(x0 + 1, side - 1)
            dy, dx = hs[r] - y0, ws[c] - x0
            grid[r, c] = ((1 - dy) * (1 - dx) * table[y0 * side + x0] + (1 - dy) * dx * table[y0 * side + x1]
                          + dy * (1 - dx) * table[y1 * side + x0] + dy * dx * table[y1 * side + x1])
    x = x + grid.reshape(gh // M, M, gw // M, M, H).transpose(0, 2, 1, 3, 4).reshape(n, H)
    rows = (np.arange(gh // M)[:, None, None, None] * M + np.arange(M)[None, None, :, None])
    cols = (np.arange(gw // M)[None, :, None, None] * M + np.arange(M)[None, None, None, :])
    rows = np.broadcast_to(rows, (gh // M, gw // M, M, M)).reshape(-1)
    cols = np.broadcast_to(cols, (gh // M, gw // M, M, M)).reshape(-1)
    dim = hd // 2
    inv = (1.0 / (10000.0 ** (np.arange(0, dim, 2) / dim))).astype(np.float32).astype(np.float64)
    freqs = np.concatenate([rows[:, None] * inv[None, :], cols[:, None] * inv[None, :]], axis=1)
    cos, sin = np.cos(freqs)[:, None, :], np.sin(freqs)[:, None, :]
    deepstack = []
    for i in range(v["depth"]):
        p = vt + "blocks.%d." % i
        h = layer_norm(x, values[p + "norm1.weight"], values[p + "norm1.bias"])
        qkv = (h @ values[p + "attn.qkv.weight"].T + values[p + "attn.qkv.bias"]).reshape(n, 3, heads, hd)
        q, k, vv = rotate(qkv[:, 0], cos, sin), rotate(qkv[:, 1], cos, sin), qkv[:, 2]
        out = np.zeros((n, heads, hd))
        for head in range(heads):
            scores = q[:, head] @ k[:, head].T / math.sqrt(hd)
            scores = np.exp(scores - scores.max(axis=1, keepdims=True))
            out[:, head] = (scores / scores.sum(axis=1, keepdims=True)) @ vv[:, head]
        x = x + out.reshape(n, H) @ values[p + "attn.proj.weight"].T + values[p + "attn.proj.bias"]
        h = layer_norm(x, values[p + "norm2.weight"], values[p + "norm2.bias"])
        h = gelu_tanh(h @ values[p + "mlp.linear_fc1.weight"].T + values[p + "mlp.linear_fc1.bias"])
        x = x + h @ values[p + "mlp.linear_fc2.weight"].T + values[p + "mlp.linear_fc2.bias"]
        if i in v["deepstack"]:
            deepstack.append(merger(values, vt + "deepstack_merger_list.%d." % v["deepstack"].index(i), x, True))
    return merger(values, vt + "merger.", x, False), deepstack


def merger(values, p, x, post_shuffle):
    group = VISION["merge"] ** 2
    wide = x.shape[1] * group
    if post_shuffle:
        h = layer_norm(x.reshape(-1, wide), values[p + "norm.weight"], values[p + "norm.bias"])
    else:
        h = layer_norm(x, values[p + "norm.weight"], values[p + "norm.bias"]).reshape(-1, wide)
    h = gelu_erf(h @ values[p + "linear_fc1.weight"].T + values[p + "linear_fc1.bias"])
    return h @ values[p + "linear_fc2.weight"].T + values[p + "linear_fc2.bias"]


def multimodal_generate(values, tok, instructions, prompt, images, steps):
    """Greedy answer of a request with images (PIL images), by the reference passes."""
    encoded = []
    for image in images:
        patches, gh, gw = image_patches(image)
        merged, deepstack = vision_forward(values, patches, gh, gw)
        encoded.append((merged, deepstack, gh // VISION["merge"], gw // VISION["merge"]))
    ids = tok.encode(chat_prompt(instructions, prompt, [e[0].shape[0] for e in encoded]))
    pad = tok.added["<|image_pad|>"]
    positions, rows, st, k = [[], [], []], [], 0, 0
    i = 0
    while i < len(ids):
        if ids[i] != pad:
            for a in range(3):
                positions[a].append(st)
            st, i = st + 1, i + 1
            continue
        merged, _, mh, mw = encoded[k]
        for r in range(mh):
            for c in range(mw):
                positions[0].append(st)
                positions[1].append(st + r)
                positions[2].append(st + c)
                rows.append(i)
                i += 1
        st, k = st + max(mh, mw), k + 1
    embed = values["language_model.model.embed_tokens"]
    x = embed[ids].copy()
    x[rows] = np.concatenate([e[0] for e in encoded])
    features = [np.concatenate([e[1][level] for e in encoded]) for level in range(len(VISION["deepstack"]))]
    state = {"x": x, "st": st}

    def advance(nxt):
        state["x"] = np.concatenate([state["x"], embed[[nxt]]])
        for a in range(3):
            positions[a].append(state["st"])
        state["st"] += 1

    first, out, margins = greedy(tok, lambda: text_forward(values, state["x"], positions, (rows, features))[-1],
                                 advance, steps)
    return ids, first, out, margins


def chat_prompt(instructions, prompt, image_tokens=()):
    text = "<|im_start|>system\n" + instructions + "<|im_end|>\n<|im_start|>user\n"
    for count in image_tokens:
        text += "<|vision_start|>" + "<|image_pad|>" * count + "<|vision_end|>"
    return text + prompt + "<|im_end|>\n<|im_start|>assistant\n"


def greedy(tok, next_logits, advance, steps):
    """Greedy decoding: (logits of the first step, the answer's ids, each step's top-two margin)."""
    stops = {tok.added["<|im_end|>"], tok.added["<|endoftext|>"]}
    out, margins, first = [], [], None
    for _ in range(steps):
        logits = next_logits()
        if first is None:
            first = logits
        order = np.argsort(-logits)
        margins.append(float(logits[order[0]] - logits[order[1]]))
        nxt = int(order[0])
        if nxt in stops:
            break
        out.append(nxt)
        advance(nxt)
    return first, out, margins


def generate(values, tok, ids, steps):
    ids = list(ids)
    embed = values["language_model.model.embed_tokens"]
    return greedy(tok, lambda: text_forward(values, embed[ids], [list(range(len(ids)))] * 3)[-1], ids.append, steps)


IMAGE_CASES = [
    ("", "Welke naam staat hier?", ["gradient.png"]),
    ("", "Vergelijk de twee.", ["gradient.png", "badge.png"]),
    ("Je leest vraagnummers.", "Waar staat vraag 2? Geef de coordinaten.", ["badge.png"]),
]


def make_images(folder):
    """The two small images of the model cases: an RGB gradient and an RGBA badge."""
    import os
    from PIL import Image
    os.makedirs(folder, exist_ok=True)
    g = np.zeros((100, 150, 3), dtype=np.uint8)
    g[..., 0] = np.arange(150)[None, :] * 255 // 149
    g[..., 1] = np.arange(100)[:, None] * 255 // 99
    g[..., 2] = 128
    g[40:60, 30:120] = 20  # a dark bar, like a line of handwriting
    Image.fromarray(g, "RGB").save(os.path.join(folder, "gradient.png"))
    b = np.zeros((60, 90, 4), dtype=np.uint8)
    b[..., 0], b[..., 1], b[..., 2] = 200, 40, 90
    yy, xx = np.mgrid[0:60, 0:90]
    b[..., 3] = np.clip(255 - np.hypot(yy - 30, xx - 45) * 6, 0, 255).astype(np.uint8)
    Image.fromarray(b, "RGBA").save(os.path.join(folder, "badge.png"))
    return {name: Image.open(os.path.join(folder, name)) for name in ("gradient.png", "badge.png")}


TEXT_CASES = [
    ("", "Hallo"),
    ("You read handwritten names.", "Which name is written here? Answer with the name only."),
    ("Antwoord kort.", "Vraag 3a:\n  de naam is Jan's antwoord (2 punten)."),
]


def main():
    folder, expected_path = sys.argv[1], sys.argv[2]
    merges = train_merges(CORPUS, MERGES)
    assert len(merges) == MERGES
    tok = TinyTokenizer(merges)
    assert tok.size() <= VOCAB
    for seed in range(1, 200):
        rng = np.random.default_rng(seed)
        writer = make_weights(rng)
        # Prompts whose answers hold the characters a reply line must escape: the output rows of '"'
        # and "/" are set to the final hidden state of one prompt each (neither prompt holds them).
        protocol = {}
        for need, prompt in (('"', "Schrijf het citaat op."), ("/", "Schrijf de breuk op.")):
            ids = tok.encode(chat_prompt("", prompt))
            hidden = final_hidden(writer.values, writer.values["language_model.model.embed_tokens"][ids],
                                  [list(range(len(ids)))] * 3)[-1]
            writer.set_q4_row("language_model.model.embed_tokens", ord(need), 2.5 * hidden / np.linalg.norm(hidden))
        for prompt in ("Schrijf het citaat op.", "Schrijf de breuk op.", "Hallo", "Vraag 1", "Opgave 2b", "Anna"):
            _, out, margins = generate(writer.values, tok, tok.encode(chat_prompt("", prompt)), 8)
            answer = tok.decode(out)
            for need in ('"', "/", "\n"):
                if need not in protocol and need in answer and min(margins) > 0.2:
                    protocol[need] = {"prompt": prompt, "tokens": out, "answer": answer}
        if len(protocol) < 3:
            continue
        cases, ok = [], True
        for instructions, prompt in TEXT_CASES:
            ids = tok.encode(chat_prompt(instructions, prompt))
            first, out, margins = generate(writer.values, tok, ids, 10)
            spread = float(np.std(first))
            if min(margins) < 0.05 * spread * 3:
                ok = False
                break
            cases.append({"instructions": instructions, "prompt": prompt, "ids": ids,
                          "logits": [round(float(v), 6) for v in first], "tokens": out,
                          "answer": tok.decode(out), "minMargin": min(margins)})
        if ok:
            break
    else:
        raise SystemExit("no seed gives clear greedy margins and answers that need escaping")
    import os
    os.makedirs(folder, exist_ok=True)
    writer.save(os.path.join(folder, "model.safetensors"))
    t, v = TEXT, VISION
    config = {
        "architectures": ["Qwen3VLForConditionalGeneration"], "model_type": "qwen3_vl",
        "image_token_id": tok.added["<|image_pad|>"], "video_token_id": tok.added["<|video_pad|>"],
        "vision_start_token_id": tok.added["<|vision_start|>"], "vision_end_token_id": tok.added["<|vision_end|>"],
        "tie_word_embeddings": True,
        "quantization": {"group_size": 64, "bits": 4}, "quantization_config": {"group_size": 64, "bits": 4},
        "text_config": {
            "model_type": "qwen3_vl_text", "hidden_size": t["hidden"], "num_hidden_layers": t["layers"],
            "num_attention_heads": t["heads"], "num_key_value_heads": t["kv_heads"], "head_dim": t["head_dim"],
            "intermediate_size": t["intermediate"], "vocab_size": VOCAB, "rms_norm_eps": t["eps"],
            "rope_theta": int(t["theta"]), "hidden_act": "silu", "tie_word_embeddings": True,
            "rope_scaling": {"mrope_interleaved": True, "mrope_section": t["mrope"], "rope_type": "default"}},
        "vision_config": {
            "model_type": "qwen3_vl", "depth": v["depth"], "hidden_size": v["hidden"],
            "intermediate_size": v["intermediate"], "num_heads": v["heads"], "patch_size": v["patch"],
            "temporal_patch_size": v["temporal"], "spatial_merge_size": v["merge"],
            "num_position_embeddings": v["positions"], "out_hidden_size": t["hidden"], "in_channels": 3,
            "hidden_act": "gelu_pytorch_tanh", "deepstack_visual_indexes": v["deepstack"]},
    }
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(config, f, indent=2)
    with open(os.path.join(folder, "tokenizer.json"), "w") as f:
        json.dump(tok.json(merges), f, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w") as f:
        json.dump({"tokenizer_class": "Qwen2Tokenizer", "add_bos_token": False, "model_max_length": 262144,
                   "eos_token": "<|im_end|>", "pad_token": "<|endoftext|>"}, f, indent=2)
    with open(os.path.join(folder, "generation_config.json"), "w") as f:
        json.dump({"eos_token_id": [tok.added["<|im_end|>"], tok.added["<|endoftext|>"]]}, f, indent=2)
    with open(os.path.join(folder, "preprocessor_config.json"), "w") as f:
        json.dump({"image_processor_type": "Qwen2VLImageProcessorFast", "do_resize": True, "do_rescale": True,
                   "do_normalize": True, "do_convert_rgb": True, "resample": 3,
                   "rescale_factor": 1 / 255, "image_mean": [0.5, 0.5, 0.5], "image_std": [0.5, 0.5, 0.5],
                   "patch_size": v["patch"], "temporal_patch_size": v["temporal"], "merge_size": v["merge"],
                   "size": {"shortest_edge": MIN_PIXELS, "longest_edge": MAX_PIXELS}}, f, indent=2)
    with open(os.path.join(folder, "chat_template.jinja"), "w") as f:
        f.write("{%- for message in messages %}<|im_start|>{{ message.role }}\n"
                "{%- for item in message.content %}{%- if item.type == 'image' %}"
                "<|vision_start|><|image_pad|><|vision_end|>{%- else %}{{ item.text }}{%- endif %}{%- endfor %}"
                "<|im_end|>\n{%- endfor %}{%- if add_generation_prompt %}<|im_start|>assistant\n{%- endif %}\n")
    images = make_images(os.path.join(os.path.dirname(expected_path), "images"))
    image_cases = []
    for instructions, prompt, names in IMAGE_CASES:
        ids, first, out, margins = multimodal_generate(writer.values, tok, instructions, prompt,
                                                       [images[n] for n in names], 8)
        image_cases.append({"instructions": instructions, "prompt": prompt, "images": names, "ids": ids,
                            "logits": [round(float(v), 6) for v in first], "tokens": out,
                            "answer": tok.decode(out), "minMargin": min(margins)})
    with open(expected_path, "w") as f:
        json.dump({"seed": seed, "text": cases, "protocol": list(protocol.values()), "images": image_cases}, f,
                  indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
