#pragma once
// Constants fixed at build time.
namespace velmora {
/// The product's web site, with its trailing "/".
extern const char* const site;
/// The release's version text, e.g. "2026.10.29.0034".
extern const char* const version;
/// The build date, "YYYY-MM-DD".
extern const char* const built;
}  // namespace velmora
