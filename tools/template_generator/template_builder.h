#pragma once

#include <string>

namespace template_generator {

enum class pst_variant { ansi, unicode };

// Writes at path a new, empty PST of that variant holding the nodes every
// output file is copied from (see template_builder.cpp for the content).
// The bytes depend only on the variant: no time or random value goes in.
void build_template(const std::string& path, pst_variant variant);

}  // namespace template_generator
