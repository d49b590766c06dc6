// Random working folders for the comparison of whole runs with the run
// model: several and overlapping patterns, taken names, files without
// messages, NUL bytes, deliveries cut short, wrapped and enveloped ones.
#ifndef FVSORT_TESTS_SUPPORT_RUN_MODEL_CASE_H_
#define FVSORT_TESTS_SUPPORT_RUN_MODEL_CASE_H_

#include <random>
#include <string>

#include "support/run_model.h"

namespace fvsort::test {

/// One working folder and how its run is made.
struct ModelCase {
  ModelSettings settings;
  ModelTree tree;  // Param.txt, the sources and the names taken beforehand
  int bound = 0;   // the most pending files per flush; 0: the run's own bound
};

/// Adds a file at path with its bytes, and every folder above it.
void add_model_file(ModelTree* tree, const std::string& path, const std::string& bytes);

/// A random case drawn with dice; with lowered_bound its batch bound is
/// lowered to 8 or 16 and its sources hold up to 40 messages.
ModelCase random_model_case(std::mt19937* dice, bool lowered_bound);

/// Writes tree into the (empty) folder root.
void write_model_tree(const std::string& root, const ModelTree& tree);

/// What differs between two trees, one line per entry; empty when equal.
std::string model_tree_difference(const ModelTree& expected, const ModelTree& actual);

/// The case's parameter file and sources, readable, for a failure message.
std::string describe_model_case(const ModelCase& c);

/// Removes every NUL byte from the files left in the source folder.
void remove_nul_bytes(ModelTree* tree);

}  // namespace fvsort::test

#endif  // FVSORT_TESTS_SUPPORT_RUN_MODEL_CASE_H_
