// The built-in configuration: identity, the "main" window, the content security policy and the
// updater's section. Built once at start-up and constant afterwards; there is no configuration file.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace config {

inline constexpr std::string_view k_product_name = "Tuvora";
inline constexpr std::string_view k_version = "0.9.10";
inline constexpr std::string_view k_identifier = "com.marvosten.tuvora";
inline constexpr std::string_view k_asset_scheme = "tuvora";
inline constexpr std::string_view k_origin = "tuvora://localhost";

// Fixed endpoints. The maker's API server answers the account, the hosted allowance and help messages;
// the maker's site carries the update manifest and the tutorial video.
inline constexpr std::string_view k_api_host = "api.tuvora.marvosten.com";
inline constexpr std::string_view k_site_host = "tuvora.marvosten.com";
inline constexpr std::string_view k_anthropic_host = "api.anthropic.com";
// The other AI providers a student may hold a key for; chat requests and key checks go only here.
inline constexpr std::string_view k_openai_host = "api.openai.com";
inline constexpr std::string_view k_gemini_host = "generativelanguage.googleapis.com";
inline constexpr std::string_view k_xai_host = "api.x.ai";

// Canvas sites: the one table of Canvas host names, read by the Canvas host rule, the file download's
// host rule and the URL opener's allow list. The first site is the default university's, the default
// of the canvasBaseUrl setting. The interface keeps its own copy of the site list.
inline constexpr std::array<std::string_view, 8> k_canvas_sites = {
    "canvas.sydney.edu.au", "canvas.lms.unimelb.edu.au", "canvas.uts.edu.au",   "rmit.instructure.com",
    "myuni.adelaide.edu.au", "canvas.qut.edu.au",        "canvas.auckland.ac.nz", "canvas.newcastle.edu.au",
};
// Any subdomain of these is a Canvas host too: the vendor's hosted Canvas sites and the default
// university's own domain.
inline constexpr std::string_view k_canvas_hosted_domain = "instructure.com";
inline constexpr std::string_view k_default_university_domain = "sydney.edu.au";
// Where Canvas sends a file's bytes: the vendor's user-content and file-gateway domains, and the cloud
// storage and delivery network behind them. Subdomains only, and only for file downloads, which never
// carry the token.
inline constexpr std::array<std::string_view, 4> k_canvas_file_domains = {
    "canvas-user-content.com", "inscloudgate.net", "amazonaws.com", "cloudfront.net",
};

// The updater's manifest and the public half of the release signing key (minisign, Ed25519). Every
// update archive must verify against this key before anything is replaced; the secret half never
// enters the repository. Rotate the key only with a release that still verifies under the old one.
inline constexpr std::string_view k_update_endpoint = "https://tuvora.marvosten.com/latest.json";
inline constexpr std::string_view k_update_pubkey = "RWR5sNy8mmbhB2sOJItz7jqeuYAK/poWgKxjijX0BfCYCjqbqNULZOCu";

// The tutorial video of this release, checked by size and SHA-256 before it is kept. No video has
// been published for this release yet: a size of 0 makes the tutorial report that it is not
// available in this version, rather than download something it cannot check.
inline constexpr std::string_view k_tutorial_file = "tuvora-tutorial-v13.mp4";
inline constexpr std::uint64_t k_tutorial_size = 0;
inline constexpr std::string_view k_tutorial_sha256 = "";

// The voice pack: the voice model and its voices from the model hub at a pinned revision (its downloads
// are redirected to the hub's file servers), and the four lexicons from the lexicon project's data
// folder at a pinned revision. Every file is checked against its SHA-256 digest before it is kept; an
// empty digest would match nothing.
inline constexpr std::string_view k_voice_model_host = "huggingface.co";
inline constexpr std::string_view k_voice_model_base =
    "https://huggingface.co/onnx-community/Kokoro-82M-v1.0-ONNX/resolve/1939ad2a8e416c0acfeecc08a694d14ef25f2231";
inline constexpr std::string_view k_voice_file_domain = "hf.co";
inline constexpr std::string_view k_voice_lexicon_host = "raw.githubusercontent.com";
inline constexpr std::string_view k_voice_lexicon_base =
    "https://raw.githubusercontent.com/hexgrad/misaki/fba1236595f2d2bf21d414ba6e57d25256afada3/misaki/data";
inline constexpr std::string_view k_voice_sha256_model = "8fbea51ea711f2af382e88c833d9e288c6dc82ce5e98421ea61c058ce21a34cb";
inline constexpr std::string_view k_voice_sha256_af_heart = "d583ccff3cdca2f7fae535cb998ac07e9fcb90f09737b9a41fa2734ec44a8f0b";
inline constexpr std::string_view k_voice_sha256_bf_emma = "669fe0647f9dd04fcab92f1439a40eeb4c8b4ab1f82e4996fe3d918ce4a63b73";
inline constexpr std::string_view k_voice_sha256_bf_isabella = "3754352c4aaa46d17f27654ab7518d65b62ad6163a0f55a5f4330c2da2c4e94f";
inline constexpr std::string_view k_voice_sha256_bm_george = "c4b235a4c1f2cd3b939fed08b899ce9385638b763f7b73a59616c4fc9bd6c9bc";
inline constexpr std::string_view k_voice_sha256_am_michael = "1d1f21dd8da39c30705cd4c75d039d265e9bc4a2a93ed09bc9e1b1225eb95ba1";
inline constexpr std::string_view k_voice_sha256_us_gold = "dc414872a49a28ae6c141463d502fd945f3b2fde040484fdc47d00cc4612686f";
inline constexpr std::string_view k_voice_sha256_us_silver = "de8f67be911bb6c659187b4a65fd966b6a30e56350e0f790d763210b053ac475";
inline constexpr std::string_view k_voice_sha256_gb_gold = "29e62f4b60261c88f7f3c2c7811ca3825978948090b72d2b27d565b729282f71";
inline constexpr std::string_view k_voice_sha256_gb_silver = "48131e2d92ccc41655f4543e87e0f938e71463eb5a54be7f0693bb712ebb6bce";

// The policy for every page at the application origin; pages get their script hashes added. Media
// may come from blob URLs as well as the origin: the tutorial video reaches the page as bytes and
// plays from an object URL, which default-src alone would refuse. No frame may be embedded: a frame
// from elsewhere would sit beside the command bridge. The bridge is reached only as ipc: (no local
// asset scheme or http form of it is served).
inline constexpr std::string_view k_csp =
    "default-src 'self'; connect-src 'self' ipc:; img-src 'self' data: blob:; media-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; font-src 'self' data:; frame-src 'none'; script-src 'self'";

struct WindowConfig {
    std::string label;
    std::string url; // relative to the application origin, e.g. "index.html?surface=orb"
    std::string title;
    int width = 800;
    int height = 600;
    int min_width = 0;
    int min_height = 0;
    bool resizable = true;
    bool decorations = true;
    bool center = true;
    bool visible = true;
    bool focus = true;
    bool skip_taskbar = false;
    bool always_on_top = false;
    bool transparent = false;
    bool sticky = false;       // on every workspace
    bool skip_pager = false;
    bool focus_on_map = true;  // takes the focus when shown
    // Without a compositor a transparent window is cut to this outline instead.
    enum class Shape : std::uint8_t { None, Circle, RoundedRect } shape = Shape::None;
    // Windows naming the same group share one content process; a window without one has its own.
    std::string process_group;
    // Composited through GL; a small page that needs no WebGL is drawn without, and its content
    // process then holds no GL surfaces for it.
    bool accelerated = true;
};

struct AppConfig {
    std::string product_name{k_product_name};
    std::string version{k_version};
    std::string identifier{k_identifier};
    std::string description = "Vrel+ desktop app";
    std::string authors = "Marvosten";
    std::vector<WindowConfig> windows;
    std::string csp{k_csp};
    nlohmann::json updater; // {"endpoints": [...], "pubkey": "...", "_note": "..."}

    const WindowConfig* window(std::string_view label) const;
};

// The configuration the program is built with.
AppConfig built_in();

} // namespace config
