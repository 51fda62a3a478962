#pragma once

namespace tavrin::clap
{
// The plug-in's extension tables, by CLAP extension id; null for one we do not offer.
const void* findExtension (const char* id);
} // namespace tavrin::clap
