// One stored password encrypted and decrypted again: what the dashboard pays per
// password it saves and loads (key derivation, AES-256-GCM, Base64, both ways).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_run.h"
#include "platform/crypto/aead_cipher.h"

namespace {

void BM_SealAndOpenPassword(benchmark::State& state) {
  const std::string secret =
      platform::crypto::RandomBytes(platform::crypto::kInstallationSecretSize);
  const std::string passphrase(51, 'p');
  const std::string password = "Blåbær'17 passord";
  for (auto _ : state) {
    const std::string sealed = platform::crypto::SealText(password, secret, passphrase);
    std::string plain = platform::crypto::OpenText(sealed, secret, passphrase);
    benchmark::DoNotOptimize(plain);
  }
}
BENCHMARK(BM_SealAndOpenPassword);

}  // namespace

FINORA_BENCHMARK_MAIN()
