// The clash engine against an exact reference, on seeded random assemblies: for every pair of products, the kind
// (clash, containment, contact or nothing) must be the one the documented rules give for what the reference finds,
// wherever the pair lies clear of the band of two tolerances around a threshold (inside the band, either side's
// answer is taken); a clash's depth must be the shortest translation that frees the pair (exactly for two convex
// shapes, never shorter for others) and moving by it must free the pair; the figure of a contact or containment must
// be the distance between the surfaces, and each interference must lie where it says.
//
// DUVKEL_DIFF_SEED (run seed), DUVKEL_DIFF_COUNT (assemblies), DUVKEL_DIFF_PRODUCTS (products per assembly),
// DUVKEL_DIFF_CASE (only that assembly) and DUVKEL_DIFF_REPORT (disagreements listed for each thing found wrong) set
// the run; scripts/run-differential.sh passes them.
#include "Assembly.h"
#include "ExactReference.h"
#include "TestSupport.h"
#include "geometry/DUVClashGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using duvref::BodyPairFacts;
using duvref::BodyRelation;
using duvref::Vec3;
using Kind = DUVInterferenceKind;

// Relative part of the margin on lengths (the absolute part is two tolerances).
const double kRelativeMargin = 1e-6;

// Any kind other than clash and contact is named containment.
const char* KindName(Kind k) { return k == Kind::Clash ? "clash" : k == Kind::Contact ? "contact" : "containment"; }

std::string Number(double iValue, const char* iFormat = "%.6g") {
  char text[40];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

std::string Point(const std::array<double, 3>& p) {
  return "(" + Number(p[0]) + ", " + Number(p[1]) + ", " + Number(p[2]) + ")";
}

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Distance(const Vec3& a, const Vec3& b) {
  const Vec3 d{{a[0] - b[0], a[1] - b[1], a[2] - b[2]}};
  return std::sqrt(Dot(d, d));
}

// ---------------------------------------------------------------------------------------------------------------
// The run's settings

struct RunSettings {
  std::uint64_t seed = 20240611;
#ifdef NDEBUG
  std::uint64_t count = 6;
#else
  // Lowering this shortens unoptimised runs.
  std::uint64_t count = 2;  // unoptimised (as under the sanitizers), the engine's depth search is ~80 times slower
#endif
  int products = 8;
  long long only = -1;     // one assembly, or all
  std::size_t report = 5;  // disagreements listed one by one for each thing found wrong (all are counted)
};

// An unset or empty variable leaves ioValue unchanged and succeeds. Base 0 accepts decimal, 0x hex
// and leading-0 octal, so "0x10" gives 16. "12abc", values out of range and a leading '-' (which
// strtoull would wrap to a huge value) all fail with a message.
bool ReadNumber(const char* iName, unsigned long long iMax, unsigned long long& ioValue, std::string& oError) {
  const char* text = std::getenv(iName);
  if (!text || !*text) return true;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 0);
  if (errno || *end || value > iMax || text[0] == '-') {
    oError = std::string(iName) + "=\"" + text + "\" is not a whole number from 0 to " + std::to_string(iMax);
    return false;
  }
  ioValue = value;
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// What the rules say for what the reference finds

// What one pair of bodies may be taken for by an engine that works to the tolerance.
enum class State { Apart, Touch, CrossSmall, Cross, InClear, InTouch };

// found false means no interference is expected; lo and hi are used only for contact and
// containment.
struct Expected {
  bool found = false;
  Kind kind = Kind::Clash;
  double lo = 0, hi = 0;  // contact and containment: the range of the figure
};

struct PairReference {
  double tol = 0;
  bool convex = false;  // two shapes of one convex body each
  std::size_t bodiesA = 0, bodiesB = 0;
  bool near = false;                 // boxes within reach: facts measured
  std::vector<BodyPairFacts> facts;  // body pairs within reach
  duvref::Move depth;                // the exact shortest freeing move of the second (0 when no volume is shared)
};

// For example, tol 1e-6 and length 10 give 2e-6 + 1e-5 = 1.2e-5.
double Margin(const PairReference& ref, double iLength) { return 2 * ref.tol + kRelativeMargin * std::abs(iLength); }

std::vector<State> StatesOf(const PairReference& ref, const BodyPairFacts& f) {
  const double band = 3 * ref.tol;  // a threshold at the tolerance, and two tolerances either side of it
  switch (f.relation) {
    case BodyRelation::Apart:
      // Bodies apart by less than the band may be read as touching or as crossing slightly.
      return f.distance < band ? std::vector<State>{State::Touch, State::CrossSmall} : std::vector<State>{State::Apart};
    case BodyRelation::Crossing:
      // The whole pair's freeing move decides this, not the body pair's own overlap.
      return ref.depth.length < band ? std::vector<State>{State::Touch, State::CrossSmall}
                                     : std::vector<State>{State::Cross};
    default:
      return f.distance < band ? std::vector<State>{State::InTouch, State::InClear}
                               : std::vector<State>{State::InClear};
  }
}

// Entries with the same answer merge by widening the figure range. All "nothing" entries merge
// regardless of kind.
void Accept(std::vector<Expected>& ioAccepted, const Expected& iExpected) {
  for (Expected& e : ioAccepted)
    if (e.found == iExpected.found && (!e.found || e.kind == iExpected.kind)) {
      e.lo = std::min(e.lo, iExpected.lo);
      e.hi = std::max(e.hi, iExpected.hi);
      return;
    }
  ioAccepted.push_back(iExpected);
}

// The answers the documented rules allow: each pair of bodies in each state it may be taken for.
std::vector<Expected> Accepted(const PairReference& ref, const DUVClashSpec& spec) {
  std::vector<Expected> accepted;
  // Boxes beyond reach allow only "nothing".
  if (!ref.near) {
    Accept(accepted, {});
    return accepted;
  }
  std::vector<std::vector<State>> options;
  std::size_t combinations = 1;
  for (const BodyPairFacts& f : ref.facts) {
    options.push_back(StatesOf(ref, f));
    combinations *= options.back().size();
  }
  const bool contacts = spec.typeCode == DUVClashSpec::TypeWithContacts;
  const bool containments = (spec.flagWord & DUVClashSpec::FlagContainment) != 0;
  // Enumerates every combination of states as mixed-radix digits, so the count is the product of
  // the option counts. For example, facts with 2 and 1 options give c = 0 → (first[0], second[0])
  // and c = 1 → (first[1], second[0]). Ambiguous facts multiply the work.
  for (std::size_t c = 0; c < combinations; ++c) {
    std::vector<State> states;
    for (std::size_t k = 0, rest = c; k < options.size(); rest /= options[k].size(), ++k)
      states.push_back(options[k][rest % options[k].size()]);
    bool crossing = false;
    std::vector<bool> inA(ref.bodiesA, false), inB(ref.bodiesB, false);
    double nearest = 1e300;  // between the surfaces
    for (std::size_t k = 0; k < states.size(); ++k) {
      const BodyPairFacts& f = ref.facts[k];
      switch (states[k]) {
        case State::Cross:
        case State::CrossSmall:
          crossing = true;
          break;
        case State::InTouch:
          crossing = true;
          [[fallthrough]];
        case State::InClear:
          (f.relation == BodyRelation::FirstInside ? inA[f.first] : inB[f.second]) = true;
          nearest = std::min(nearest, f.distance);
          break;
        case State::Touch:
          // A crossing body pair read as touching counts as 0 apart.
          nearest = std::min(nearest, f.relation == BodyRelation::Apart ? f.distance : 0.0);
          break;
        case State::Apart:
          nearest = std::min(nearest, f.distance);
          break;
      }
    }
    const auto any = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), true) != v.end(); };
    const auto all = [](const std::vector<bool>& v) { return std::find(v.begin(), v.end(), false) == v.end(); };
    // Every body of one product is nested and none of the other's. For example, two bodies of the
    // first both inside the second gives whole.
    const bool whole = (all(inA) && !any(inB)) || (all(inB) && !any(inA));
    // Within three tolerances, a figure of 0 is also allowed.
    const double low = nearest < 3 * ref.tol ? 0.0 : nearest - Margin(ref, nearest);
    const Expected measured{true, Kind::Contact, low, nearest + Margin(ref, nearest)};
    // Crossing, or only some bodies nested, is a clash; whole containment needs the containment
    // flag.
    if (crossing || ((any(inA) || any(inB)) && !whole)) {
      Accept(accepted, {true, Kind::Clash, 0, 0});
    } else if (whole && containments) {
      Expected e = measured;
      e.kind = Kind::Containment;
      Accept(accepted, e);
    } else if (contacts) {
      // The engine's threshold: the distance asked plus the tolerance, with a band of two tolerances about it.
      if (nearest < spec.distance + 3 * ref.tol) Accept(accepted, measured);
      if (nearest > spec.distance - ref.tol) Accept(accepted, {});
    } else {
      Accept(accepted, {});
    }
  }
  return accepted;
}

// For pairs that are not convex, the exact move is only a lower bound, hence ">=".
std::string Describe(const std::vector<Expected>& iAccepted, const PairReference& ref) {
  std::string s;
  for (const Expected& e : iAccepted) {
    if (!s.empty()) s += " | ";
    if (!e.found) s += "nothing";
    else if (e.kind == Kind::Clash)
      s += std::string("clash, depth ") + (ref.convex ? "" : ">= ") + Number(ref.depth.length);
    else s += std::string(KindName(e.kind)) + " " + Number(e.lo) + " to " + Number(e.hi);
  }
  return s;
}

std::string Describe(const DUVInterference* got) {
  if (!got) return "nothing";
  std::string s = std::string(KindName(got->kind)) + " " + Number(got->figure, "%.9g") + ", point " + Point(got->point);
  if (got->kind == Kind::Clash) s += ", direction " + Point(got->direction);
  else s += ", other point " + Point(got->otherPoint);
  return s;
}

std::string Describe(const PairReference& ref) {
  if (!ref.near) return "boxes farther apart than the reach";
  std::string s;
  for (const BodyPairFacts& f : ref.facts)
    s += "bodies " + std::to_string(f.first) + "-" + std::to_string(f.second) + " " + duvref::RelationName(f.relation) +
         " (surfaces " + Number(f.distance, "%.9g") + " apart); ";
  if (ref.facts.empty()) s += "no two bodies within reach; ";
  s += "shortest freeing move " + Number(ref.depth.length, "%.9g");
  if (ref.depth.length > 0) s += " along " + Point(ref.depth.direction);
  s += ref.convex ? " (convex pair)" : " (not a convex pair)";
  return s;
}

// ---------------------------------------------------------------------------------------------------------------
// One pair's answer against the reference: "" when it agrees, else what is wrong.

std::string Check(const PairReference& ref, const std::vector<Expected>& accepted, const DUVInterference* got,
                  duvref::SolidPair* pair, const duvref::Solid& a, const duvref::Solid& b) {
  if (!got) {
    for (const Expected& e : accepted)
      if (!e.found) return "";
    return "kind: the engine reports nothing";
  }
  const Expected* match = nullptr;
  for (const Expected& e : accepted)
    if (e.found && e.kind == got->kind) match = &e;
  if (!match) return std::string("kind: the engine reports a ") + KindName(got->kind);
  const double f = got->figure;
  if (got->kind == Kind::Clash) {
    const double exact = ref.depth.length, margin = Margin(ref, exact);
    const double length = std::sqrt(Dot(got->direction, got->direction));
    if (std::abs(length - 1) > 1e-6) return "direction: not a unit vector (length " + Number(length) + ")";
    const Vec3 move{{f * got->direction[0], f * got->direction[1], f * got->direction[2]}};
    // Checks the engine's own move, not only its length, against the exact reference.
    const double left = pair->OverlapAfter(move);
    const std::string after = " (after the engine's move the second is " + Number(left, "%.9g") + " deep in the first)";
    if (ref.convex && std::abs(f - exact) > margin)
      return "depth: " + Number(f, "%.9g") + " for the exact " + Number(exact, "%.9g") + " (convex pair, margin " +
             Number(margin) + ")" + after;
    // For shapes that are not convex, the figure may exceed the exact value but must not fall
    // short of it by more than the margin.
    if (!ref.convex && f < exact - margin)
      return "depth: " + Number(f, "%.9g") + " is shorter than the shortest freeing move " + Number(exact, "%.9g") +
             after;
    if (left > Margin(ref, f))
      return "depth: moving the second by the figure along the direction does not free it" + after;
    const double offA = a.Contains(got->point) ? 0.0 : a.DistanceToSurface(got->point);
    const double offB = b.Contains(got->point) ? 0.0 : b.DistanceToSurface(got->point);
    // The clash point must lie in both shapes, or within two tolerances of them.
    if (std::max(offA, offB) > Margin(ref, 0))
      return "location: the clash point lies " + Number(std::max(offA, offB)) + " outside the " +
             (offA > offB ? "first" : "second") + " shape";
    return "";
  }
  if (f < match->lo || f > match->hi)
    return "figure: " + Number(f, "%.9g") + " outside " + Number(match->lo, "%.9g") + " to " +
           Number(match->hi, "%.9g");
  // Each contact point must lie within two tolerances of its own shape's surface, and their
  // separation must match the figure.
  const double offA = a.DistanceToSurface(got->point), offB = b.DistanceToSurface(got->otherPoint);
  if (std::max(offA, offB) > Margin(ref, 0))
    return "location: the " + std::string(offA > offB ? "point" : "other point") + " lies " +
           Number(std::max(offA, offB)) + " off the " + (offA > offB ? "first" : "second") + " shape's surface";
  const double apart = Distance(got->point, got->otherPoint);
  if (std::abs(apart - f) > Margin(ref, f))
    return "location: the two points are " + Number(apart, "%.9g") + " apart for a figure of " + Number(f, "%.9g");
  return "";
}

// ---------------------------------------------------------------------------------------------------------------

struct Disagreement {
  // Sorting by this total puts the smallest, easiest cases first.
  std::size_t triangles = 0;  // of both shapes: the smallest cases come first
  std::string what;           // the first line
  std::string details;
};

std::string PositionText(const duvref::Placement& p) {
  std::string s = "{";
  // 17 significant digits reproduce each double exactly.
  for (int k = 0; k < 12; ++k) s += (k ? ", " : "") + Number(p[k], "%.17g");
  return s + "}";
}

std::string SpecText(const DUVClashSpec& spec) {
  char text[96];
  std::snprintf(text, sizeof text, "type %d, flags 0x%lx, distance %g", spec.typeCode, spec.flagWord, spec.distance);
  return text;
}

struct Totals {
  std::size_t assemblies = 0, pairs = 0, near = 0, comparisons = 0;
  std::map<std::string, std::size_t> answers;  // engine answers compared, by kind
};

// Writes each product's mesh to an OBJ file named by assembly index and id, for the engine to
// read, and keeps a reference solid and box magnitude per product.
void RunAssembly(const RunSettings& run, std::uint64_t index, const std::string& dir, Totals& totals,
                 std::vector<Disagreement>& disagreements) {
  const std::uint64_t seed = duvref::AssemblySeed(run.seed, index);
  const duvref::Assembly assembly = duvref::MakeAssembly(seed, run.products);
  const std::size_t n = assembly.products.size();
  std::vector<DUVClashProduct> products(n);
  std::vector<std::unique_ptr<duvref::Solid>> solids;
  std::vector<double> maxAbs;
  for (std::size_t k = 0; k < n; ++k) {
    const duvref::AssemblyProduct& source = assembly.products[k];
    const std::string path = dir + "/a" + std::to_string(index) + "-" + source.id + ".obj";
    std::ofstream(path, std::ios::binary) << duvtest::ObjText(source.shape.Mesh());
    products[k].id = source.id;
    products[k].shapeFiles = {path};
    products[k].position = source.position;
    solids.push_back(std::make_unique<duvref::Solid>(duvref::Placed(source.shape, source.position)));
    maxAbs.push_back(duvref::PlacedBoxMaxAbs(source.shape, source.position));
  }

  // specs[0] keeps DUVClashSpec's defaults. Flags 0 drop containment in specs 1 and 3, and specs 2
  // and 3 ask for contacts at the assembly's distance.
  std::vector<DUVClashSpec> specs(4);
  specs[1].flagWord = 0;
  specs[2].typeCode = specs[3].typeCode = DUVClashSpec::TypeWithContacts;
  specs[2].distance = specs[3].distance = assembly.distance;
  specs[3].flagWord = 0;
  std::vector<std::map<std::pair<std::size_t, std::size_t>, DUVInterference>> answers(specs.size());
  std::vector<std::size_t> all(n);
  for (std::size_t k = 0; k < n; ++k) all[k] = k;
  for (std::size_t s = 0; s < specs.size(); ++s)
    for (const DUVInterference& i : DUVClashGeometry::Compute(products, all, {}, specs[s])) {
      // Keyed by the product pair: each pair must appear once, in index order, with matching ids.
      const bool fresh = answers[s].emplace(std::make_pair(i.first, i.second), i).second;
      EXPECT_TRUE(fresh && i.first < i.second && i.firstId == products[i.first].id &&
                  i.secondId == products[i.second].id)
          << "seed " << run.seed << ", assembly " << index << ": interference " << i.first << "-" << i.second
          << " repeated, out of order or misnamed";
    }

  ++totals.assemblies;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      ++totals.pairs;
      const duvref::Solid& a = *solids[i];
      const duvref::Solid& b = *solids[j];
      PairReference ref;
      // The larger box magnitude of the two sets the tolerance, as for the engine.
      ref.tol = duvref::Tolerance(std::max(maxAbs[i], maxAbs[j]));
      ref.convex = assembly.products[i].shape.Convex() && assembly.products[j].shape.Convex();
      ref.bodiesA = a.Bodies().size();
      ref.bodiesB = b.Bodies().size();
      const double reach = assembly.distance + 4 * ref.tol;
      double gap = 0;
      // Euclidean gap between the boxes, using only the axes where they are separated. For
      // example, gaps of 3 on x and 4 on y give 5.
      for (int c = 0; c < 3; ++c) {
        const double g = std::max(a.Lo()[c] - b.Hi()[c], b.Lo()[c] - a.Hi()[c]);
        if (g > 0) gap += g * g;
      }
      ref.near = std::sqrt(gap) <= reach;
      std::unique_ptr<duvref::SolidPair> pair;
      if (ref.near) {
        ++totals.near;
        pair = std::make_unique<duvref::SolidPair>(a, b);
        ref.facts = pair->Relations(reach);
        bool shared = false;
        for (const BodyPairFacts& f : ref.facts) shared = shared || f.relation != BodyRelation::Apart;
        // Depth is computed only when some body pair shares volume; otherwise it stays 0.
        if (shared) ref.depth = pair->PenetrationDepth();
      }
      for (std::size_t s = 0; s < specs.size(); ++s) {
        const auto found = answers[s].find({i, j});
        const DUVInterference* got = found == answers[s].end() ? nullptr : &found->second;
        ++totals.comparisons;
        // Contacts with figure 0 are counted separately from other contacts.
        ++totals.answers[!got                                             ? "nothing"
                         : got->kind == Kind::Contact && got->figure == 0 ? "contact at 0"
                                                                          : KindName(got->kind)];
        const std::vector<Expected> accepted = Accepted(ref, specs[s]);
        // Built late for far pairs the engine still reported, because Check needs it for clash
        // moves.
        if (got && !pair) pair = std::make_unique<duvref::SolidPair>(a, b);
        const std::string wrong = Check(ref, accepted, got, pair.get(), a, b);
        if (wrong.empty()) continue;
        Disagreement d;
        for (const auto* p : {&assembly.products[i], &assembly.products[j]})
          for (const duvref::Body& body : p->shape.bodies) d.triangles += body.mesh.triangles.size();
        d.what = wrong;
        std::ostringstream s_;
        s_ << "seed " << run.seed << ", assembly " << index << ", pair " << products[i].id << " - " << products[j].id
           << " (table " << i << " - " << j << "), " << SpecText(specs[s]) << ", tolerance " << Number(ref.tol)
           << "\n  " << wrong << "\n  engine:    " << Describe(got) << "\n  reference: " << Describe(ref)
           << "\n  accepted:  " << Describe(accepted, ref);
        for (std::size_t k : {i, j}) {
          const duvref::AssemblyProduct& p = assembly.products[k];
          s_ << "\n  " << p.id << ": " << p.shape.what << "\n      position " << PositionText(p.position) << "\n      "
             << p.how;
        }
        // Prints the settings that rerun this single assembly.
        s_ << "\n  again: DUVKEL_DIFF_SEED=" << run.seed << " DUVKEL_DIFF_CASE=" << index
           << " DUVKEL_DIFF_PRODUCTS=" << run.products << " bash scripts/run-differential.sh";
        d.details = s_.str();
        disagreements.push_back(std::move(d));
      }
    }
}

TEST(ClashDifferential, EngineAgreesWithExactReferenceOnRandomAssemblies) {
  RunSettings run;
  std::string error;
  // ~0ull marks DUVKEL_DIFF_CASE as unset; its limit of 100000000 keeps it from being given.
  unsigned long long seed = run.seed, count = run.count, products = static_cast<unsigned long long>(run.products),
                     only = ~0ull, report = run.report;
  ASSERT_TRUE(ReadNumber("DUVKEL_DIFF_SEED", ~0ull, seed, error) &&
              ReadNumber("DUVKEL_DIFF_COUNT", 1000000, count, error) &&
              ReadNumber("DUVKEL_DIFF_PRODUCTS", 100, products, error) &&
              ReadNumber("DUVKEL_DIFF_CASE", 100000000, only, error) &&
              ReadNumber("DUVKEL_DIFF_REPORT", 1000000, report, error))
      << error;
  ASSERT_GE(products, 2u) << "DUVKEL_DIFF_PRODUCTS must be at least 2";
  run.seed = seed;
  run.count = count;
  run.products = static_cast<int>(products);
  run.only = only == ~0ull ? -1 : static_cast<long long>(only);
  run.report = static_cast<std::size_t>(report);

  const std::string dir = duvtest::ScratchDir();
  Totals totals;
  std::vector<Disagreement> disagreements;
  // With a case given, the count is ignored: index jumps to that case and the loop breaks after
  // one run.
  for (std::uint64_t index = 0; index < run.count || run.only >= 0; ++index) {
    if (run.only >= 0) index = static_cast<std::uint64_t>(run.only);
    RunAssembly(run, index, dir, totals, disagreements);
    if (run.only >= 0) break;
  }
  std::printf(
      "differential run: seed %llu, %zu assemblies of %d products, %zu pairs (%zu near each other), %zu "
      "answers compared (",
      static_cast<unsigned long long>(run.seed), totals.assemblies, run.products, totals.pairs, totals.near,
      totals.comparisons);
  for (const auto& [kind, number] : totals.answers) std::printf(" %s %zu", kind.c_str(), number);
  std::printf(" ), %zu disagreements\n", disagreements.size());

  // Listed by what is wrong (kind, depth, figure, location...), the smallest cases of each first.
  std::stable_sort(disagreements.begin(), disagreements.end(),
                   [](const Disagreement& x, const Disagreement& y) { return x.triangles < y.triangles; });
  std::map<std::string, std::vector<const Disagreement*>> byWhat;
  // Grouped by the text before the first ':', such as kind, depth, figure, location or direction.
  // At most run.report of each group are listed, but all are counted.
  for (const Disagreement& d : disagreements) byWhat[d.what.substr(0, d.what.find(':'))].push_back(&d);
  std::string summary;
  for (const auto& [what, list] : byWhat) {
    summary += " " + what + " " + std::to_string(list.size()) + ";";
    for (std::size_t k = 0; k < list.size() && k < run.report; ++k) ADD_FAILURE() << list[k]->details;
  }
  EXPECT_TRUE(disagreements.empty()) << disagreements.size()
                                     << " answers disagree with the exact reference (by what:" << summary
                                     << " the smallest " << run.report << " cases of each are listed above)";
}

}  // namespace
