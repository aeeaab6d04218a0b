#!/usr/bin/python3
"""Writes a small voice pack with the real file layout: model.onnx with the real inputs and output, the
five voices at their real size and the four lexicons in the real JSON shape. Only the model's size and
the digests differ from the published pack. Also writes manifest.json (size and SHA-256 of each file).

The model echoes what it was given, so a test can read back the input layout: the ids as floats, the
style row, the speed, then a 440 Hz tone of 1200 samples (50 ms at 24 kHz) per id divided by the speed.

usage: make_voice_pack.py FOLDER [--lexicon-bytes N]
"""
import argparse
import hashlib
import json
import os
import struct
import sys

import onnx
from onnx import TensorProto, helper

VOICES = ["af_heart", "bf_emma", "bf_isabella", "bm_george", "am_michael"]
LEXICONS = {
    "us": {
        "hello": "həlˈO", "world": "wˈɜɹld", "wemi": "wˈɛmi", "is": "ɪz", "here": "hˈɪɹ", "one": "wˈʌn",
        "two": "tˈu", "three": "θɹˈi", "moon": "mˈun", "light": "lˈIt", "the": "ðə", "a": "ə",
        "read": {"DEFAULT": "ɹˈid", "VBD": "ɹˈɛd", "VBN": "ɹˈɛd"},
    },
    "gb": {
        "hello": "həlˈəʊ", "world": "wˈɜːld", "wemi": "wˈɛmi", "is": "ɪz", "here": "hˈɪə", "one": "wˈʌn",
        "two": "tˈuː", "three": "θɹˈiː", "moon": "mˈuːn", "light": "lˈaɪt", "the": "ðə", "a": "ɐ",
        "read": {"DEFAULT": "ɹˈiːd", "VBD": "ɹˈɛd", "VBN": "ɹˈɛd"},
    },
}


def model():
    c = lambda name, values, t=TensorProto.INT64: helper.make_node(
        "Constant", [], [name], value=helper.make_tensor(name + "_v", t, [len(values)], values))
    nodes = [
        c("flat", [-1]),
        c("one_i", [1]),
        c("zero_i", [0]),
        c("two_i", [2]),
        c("per_id", [1200.0], TensorProto.FLOAT),
        c("omega", [2 * 3.141592653589793 * 440 / 24000], TensorProto.FLOAT),
        c("gain", [0.1], TensorProto.FLOAT),
        helper.make_node("Cast", ["input_ids"], ["ids_f"], to=TensorProto.FLOAT),
        helper.make_node("Reshape", ["ids_f", "flat"], ["ids_flat"]),
        helper.make_node("Reshape", ["style", "flat"], ["style_flat"]),
        helper.make_node("Shape", ["input_ids"], ["ids_shape"]),
        helper.make_node("Slice", ["ids_shape", "one_i", "two_i"], ["n"]),
        helper.make_node("Cast", ["n"], ["n_f"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["n_f", "per_id"], ["len_f"]),
        helper.make_node("Div", ["len_f", "speed"], ["len_s"]),
        helper.make_node("Floor", ["len_s"], ["len_floor"]),
        helper.make_node("Cast", ["len_floor"], ["len_i"], to=TensorProto.INT64),
        helper.make_node("Squeeze", ["len_i", "zero_i"], ["len_scalar"]),
        c("start", [0]),
        c("delta", [1]),
        helper.make_node("Squeeze", ["start", "zero_i"], ["start_s"]),
        helper.make_node("Squeeze", ["delta", "zero_i"], ["delta_s"]),
        helper.make_node("Range", ["start_s", "len_scalar", "delta_s"], ["t"]),
        helper.make_node("Cast", ["t"], ["t_f"], to=TensorProto.FLOAT),
        helper.make_node("Mul", ["t_f", "omega"], ["phase"]),
        helper.make_node("Sin", ["phase"], ["wave"]),
        helper.make_node("Mul", ["wave", "gain"], ["tone"]),
        helper.make_node("Concat", ["ids_flat", "style_flat", "speed", "tone"], ["waveform"], axis=0),
    ]
    graph = helper.make_graph(
        nodes, "echo",
        [helper.make_tensor_value_info("input_ids", TensorProto.INT64, [1, "tokens"]),
         helper.make_tensor_value_info("style", TensorProto.FLOAT, [1, 256]),
         helper.make_tensor_value_info("speed", TensorProto.FLOAT, [1])],
        [helper.make_tensor_value_info("waveform", TensorProto.FLOAT, ["samples"])])
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m.SerializeToString()


def voice(k):
    # 510 rows of 256: row + column / 1000, offset by 1000 per voice so every voice differs.
    return b"".join(struct.pack("<256f", *[1000 * k + r + col / 1000 for col in range(256)]) for r in range(510))


def lexicon(words, pad_bytes, seed):
    table = dict(words)
    i = 0
    letters = "abcdefghijklmnopqrstuvwxyz"
    while pad_bytes and len(json.dumps(table, ensure_ascii=False).encode()) < pad_bytes:
        for _ in range(2000):
            w, n = "", i * 7919 + seed
            for _ in range(8):
                w += letters[n % 26]
                n //= 26
            table[w] = "ˈ" + w[:4] + "ɪŋ"
            i += 1
    return json.dumps(table, ensure_ascii=False).encode()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("--lexicon-bytes", type=int, default=0)
    args = ap.parse_args()
    files = {"model.onnx": model()}
    for k, v in enumerate(VOICES, start=1):
        files[f"voices/{v}.bin"] = voice(k)
    for region, words in LEXICONS.items():
        files[f"{region}_gold.json"] = lexicon(words, args.lexicon_bytes, 1)
        files[f"{region}_silver.json"] = lexicon({"silverword": "sˈɪlvɚ"}, args.lexicon_bytes, 2)
    manifest = {}
    for local, data in files.items():
        path = os.path.join(args.folder, local)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        manifest[local] = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest()}
    with open(os.path.join(args.folder, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    sys.exit(main())
