// Test sounds: a sine tone as float samples, and WAV files around 16-bit samples, with every header
// field open to change so that a test can make the files a reader must refuse.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

inline std::vector<float> tone(std::size_t frames, double rate, double hz = 440.0, float amplitude = 0.25f) {
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Signed 16-bit little-endian bytes of `samples` (full scale ±1).
inline std::string pcm16(const std::vector<float>& samples) {
    std::string out;
    out.reserve(samples.size() * 2);
    for (float s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(std::fmax(-1.0f, std::fmin(s, 32767.0f / 32768.0f)) * 32768.0f));
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    }
    return out;
}

// A WAV file, built field by field: Wav().rate(48000).data(pcm16(...)).bytes().
class Wav {
  public:
    Wav& tag(std::uint16_t v) { m_tag = v; return *this; }
    Wav& channels(std::uint16_t v) { m_channels = v; return *this; }
    Wav& rate(std::uint32_t v) { m_rate = v; return *this; }
    Wav& bits(std::uint16_t v) { m_bits = v; return *this; }
    Wav& data(std::string v) { m_data = std::move(v); return *this; }
    // The "data" chunk's size field, when it should lie.
    Wav& declared(std::uint32_t v) { m_declared = v; return *this; }
    // Whole chunks between "fmt " and "data".
    Wav& before_data(std::string v) { m_before = std::move(v); return *this; }

    std::string bytes() const {
        std::string out = "RIFF";
        u32(out, 0); // readers do not look at the RIFF size
        out += "WAVEfmt ";
        u32(out, 16);
        u16(out, m_tag);
        u16(out, m_channels);
        u32(out, m_rate);
        u32(out, m_rate * m_channels * m_bits / 8);
        u16(out, static_cast<std::uint16_t>(m_channels * m_bits / 8));
        u16(out, m_bits);
        out += m_before;
        out += "data";
        u32(out, m_declared.value_or(static_cast<std::uint32_t>(m_data.size())));
        out += m_data;
        return out;
    }

  private:
    static void u16(std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    }
    static void u32(std::string& s, std::uint32_t v) {
        u16(s, static_cast<std::uint16_t>(v & 0xffff));
        u16(s, static_cast<std::uint16_t>(v >> 16));
    }
    std::uint16_t m_tag = 1; // integer PCM
    std::uint16_t m_channels = 1;
    std::uint32_t m_rate = 16000;
    std::uint16_t m_bits = 16;
    std::string m_data;
    std::optional<std::uint32_t> m_declared;
    std::string m_before;
};
