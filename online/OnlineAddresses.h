#pragma once

// Every address the product knows, in one place. The "updateUrl" setting overrides the feed.
namespace tavrin::online::addresses
{
inline constexpr const char* website = "https://tavrin-dsp.example";
inline constexpr const char* domain = "tavrin-dsp.example";
inline constexpr const char* manual = "https://tavrin-dsp.example/mirra-46/manual";
inline constexpr const char* updateFeed = "https://tavrin-dsp.example/updates/mirra-46.json";
} // namespace tavrin::online::addresses
