// The JSON reader and JsonToTable beside RapidJSON, nlohmann::json and simdjson on the same
// texts: replies of the cloud service's shape (1 KB, 100 KB, 10 MB) and a large mixed
// document. Bytes per second are of the JSON text.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <map>
#include <random>
#include <string>

#include "bench/support/bench_run.h"
#include "cloud/json.h"
#include "cloud/json_helper.h"
#include "platform/core/regional_settings.h"

namespace {

// A record as the service sends them: flat, mostly texts, some numbers and flags.
std::string Record(std::mt19937& random, int id) {
  // amount runs from 0 to 999999; for 123456 the text becomes "1234.66", since the fraction is
  // amount % 100 + 10.
  const int amount = static_cast<int>(random() % 1000000);
  std::string r = "{\"id\":" + std::to_string(id) + ",\"customer\":\"Kunde " + std::to_string(random() % 5000) +
                  " AS\",\"account\":\"1234567890" + std::to_string(random() % 10) + "\",\"amount\":" +
                  std::to_string(amount / 100) + "." + std::to_string(amount % 100 + 10) + ",\"kid\":\"" +
                  std::to_string(100000000000000ULL + random() % 899999999999999ULL) + "\",\"paid\":" +
                  (random() % 2 ? "true" : "false") + ",\"date\":\"2026-12-" + std::to_string(10 + random() % 18) +
                  "\",\"note\":\"Faktura " + std::to_string(id) + (random() % 4 == 0 ? " \\u00e5 betale\\n" : " til betaling") +
                  "\"}";
  return r;
}

std::string Reply(size_t bytes) {
  // The fixed seed gives the same text on every run, so every reader gets identical input.
  std::mt19937 random(42);
  std::string text = "{\"success\": true, \"data\": [";
  // The loop stops once the text has reached the size, so the result is larger by up to one record
  // plus the closing "]}".
  for (int id = 1; text.size() < bytes; ++id) {
    if (id > 1) text += ",";
    text += Record(random, id);
  }
  return text + "]}";
}

// A bare top-level array with a line break between records, on its own seed.
std::string FlatRecords(size_t bytes) {
  std::mt19937 random(7);
  std::string text = "[";
  for (int id = 1; text.size() < bytes; ++id) {
    if (id > 1) text += ",\n";
    text += Record(random, id);
  }
  return text + "]";
}

// Nesting, long and escaped strings, many numbers, blanks and line breaks.
void Mixed(std::mt19937& random, std::string& out, int depth) {
  // Beyond depth 6 only kinds 0 to 3 (numbers, literals, strings) are drawn, so the nesting comes
  // to an end; below it, 2 of 7 draws give an object and 1 of 7 an array.
  const int kind = depth > 6 ? static_cast<int>(random() % 4) : static_cast<int>(random() % 7);
  switch (kind) {
    case 0: out += std::to_string(static_cast<int>(random() % 2000000) - 1000000); break;
    // std::to_string writes the fraction with six decimals.
    case 1: out += std::to_string((random() % 1000000) / 977.0); break;
    case 2: out += random() % 3 == 0 ? "null" : random() % 2 ? "true" : "false"; break;
    case 3: {
      out += "\"";
      const int words = 1 + static_cast<int>(random() % 12);
      // Puts raw UTF-8 bytes next to escaped quotes inside the one string.
      for (int w = 0; w < words; ++w) out += random() % 9 == 0 ? "bl\xC3\xA5 \\\"sitat\\\" " : "tekst ";
      out += "\"";
      break;
    }
    case 4:
    case 5: {
      out += "{\n";
      const int members = 1 + static_cast<int>(random() % 8);
      for (int m = 0; m < members; ++m) {
        if (m) out += ",\n";
        // Indents two spaces for each level of depth.
        out += std::string(static_cast<size_t>(depth) * 2, ' ') + "\"felt" + std::to_string(m) + "\": ";
        Mixed(random, out, depth + 1);
      }
      out += "\n}";
      break;
    }
    default: {
      out += "[";
      // elements may be 0, which gives an empty array.
      const int elements = static_cast<int>(random() % 10);
      for (int e = 0; e < elements; ++e) {
        if (e) out += ", ";
        Mixed(random, out, depth + 1);
      }
      out += "]";
    }
  }
}

std::string MixedDocument(size_t bytes) {
  std::mt19937 random(1);
  std::string text = "[";
  while (text.size() < bytes) {
    // More than the opening "[" means a value is already there, so a separator goes before each
    // value but the first.
    if (text.size() > 1) text += ",\n";
    Mixed(random, text, 1);
  }
  return text + "]";
}

// The large texts; a smoke run makes them small.
size_t Large() { return static_cast<size_t>(bench::Scaled(10 << 20, 64 << 10)); }

// Builds each text lazily on first use and keeps it; references stay valid because std::map nodes
// do not move when more are added. Any index other than 0 to 3 gives the flat records.
const std::string& Input(int which) {
  static std::map<int, std::string> inputs;
  auto it = inputs.find(which);
  if (it != inputs.end()) return it->second;
  std::string text;
  switch (which) {
    case 0: text = Reply(1 << 10); break;
    case 1: text = Reply(100 << 10); break;
    case 2: text = Reply(Large()); break;
    case 3: text = MixedDocument(Large()); break;
    default: text = FlatRecords(Large()); break;
  }
  return inputs.emplace(which, std::move(text)).first->second;
}

// Indexed by the same numbers as Input; Label uses them without a range check, so only 0 to 4 may
// be passed.
const char* kNames[] = {"reply_1KB", "reply_100KB", "reply_10MB", "mixed_10MB", "records_10MB"};

void Label(benchmark::State& state, int which) {
  state.SetLabel(kNames[which]);
  // Iterations times the text's size, so the rate is in bytes of JSON text.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Input(which).size()));
}

void BM_ReadJson(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = Input(which);
  for (auto _ : state) {
    cloud::JsonDocument doc = cloud::ReadJson(text);
    if (!doc) state.SkipWithError("no document");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, which);
}

void BM_RapidJsonDom(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = Input(which);
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError()) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, which);
}

void BM_Nlohmann(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = Input(which);
  for (auto _ : state) {
    nlohmann::json doc = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(doc);
  }
  Label(state, which);
}

void BM_SimdjsonDom(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  // The padded copy is made before the loop, so it is not timed; the parser is reused by every
  // iteration.
  const simdjson::padded_string text(Input(which));
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(text).get(doc) != simdjson::SUCCESS) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(doc);
  }
  Label(state, which);
}

void BM_JsonToTable(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  const std::string& text = Input(which);
  cloud::JSonHelper helper;
  helper.UseRegionalSettings(platform::RegionalSettings::Norwegian());
  for (auto _ : state) {
    platform::RecordTableRef table = helper.JsonToTable(text);
    // A null table, or one with fewer than two rows, counts as a failure.
    if (!table || table->RowCount() < 2) state.SkipWithError("no table");
    benchmark::DoNotOptimize(table);
  }
  Label(state, which);
}

// DenseRange(0, 4) runs each case on all five inputs.
#define JSON_INPUTS DenseRange(0, 4)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ReadJson)->JSON_INPUTS;
BENCHMARK(BM_RapidJsonDom)->JSON_INPUTS;
BENCHMARK(BM_SimdjsonDom)->JSON_INPUTS;
BENCHMARK(BM_Nlohmann)->JSON_INPUTS;
// JsonToTable runs on inputs 0, 1, 2 and 4; the mixed document is left out.
BENCHMARK(BM_JsonToTable)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

FINORA_BENCHMARK_MAIN()
