// The LV2 DSP object as a careless host drives it: instantiation at odd rates with any
// feature set (none, urid:map, options with any block length), ports connected in any
// order, to null or to the same array (an input on its output, the side-chain on the
// input), control values of any bits (NaN, infinities, out of range), runs of 0 frames
// to more than the internal largest block, activation in any order, state saved and
// restored with missing, wrong-typed, short or random properties.
//
// Input: a class byte, a rate byte, a feature byte and its block length, then operations
// (one byte each, with their arguments) until the input ends.
// Properties: no crash or memory error; with finite input samples and every port
// connected the outputs are finite; a state the instance saved, restored and saved
// again is the same bytes.

#include "fuzz_input.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kFrames = 70000;  // more than the internal largest block (65536)
constexpr std::size_t kAudioBuffers = 4;
constexpr std::uint32_t kControlPorts = 16;

std::vector<const LV2_Descriptor*> Descriptors()
{
  static std::vector<const LV2_Descriptor*> list = [] {
    void* library = ::dlopen(VEXA_LV2_BUNDLE_PATH "/VexaTintrel.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "lv2_fuzzer: %s\n", ::dlerror());
      std::abort();
    }
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(::dlsym(library, "lv2_descriptor"));
    std::vector<const LV2_Descriptor*> d;
    for (std::uint32_t i = 0; entry != nullptr && entry(i) != nullptr; ++i) {
      d.push_back(entry(i));
    }
    if (d.empty()) {
      std::abort();
    }
    return d;
  }();
  return list;
}

struct UridMap
{
  std::map<std::string, LV2_URID> ids;
  LV2_URID Map(const char* uri) { return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second; }
  LV2_URID_Map map{this, [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->Map(uri); }};
};

struct Property
{
  std::vector<std::uint8_t> bytes;
  LV2_URID key = 0, type = 0;
  bool present = false;
};

LV2_State_Status Store(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
                       std::uint32_t)
{
  auto* p = static_cast<Property*>(h);
  p->key = key;
  p->type = type;
  p->bytes.assign(static_cast<const std::uint8_t*>(value), static_cast<const std::uint8_t*>(value) + size);
  p->present = true;
  return LV2_STATE_SUCCESS;
}

const void* Retrieve(LV2_State_Handle h, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags)
{
  const auto* p = static_cast<const Property*>(h);
  if (!p->present || key != p->key) {
    return nullptr;
  }
  *size = p->bytes.size();
  *type = p->type;
  *flags = LV2_STATE_IS_POD;
  return p->bytes.data();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  Vexa::fuzz::FuzzInput input(data, size);
  const std::vector<const LV2_Descriptor*> descriptors = Descriptors();
  const LV2_Descriptor* d = descriptors[input.Byte() % descriptors.size()];

  static const double kRates[] = {48000, 44100, 1, 0.5, 0, -44100, NAN, INFINITY, 3e9, 192000};
  const double rate = input.Pick(kRates);

  UridMap urids;
  const LV2_URID stateKey = urids.Map("https://www.quorlane.example/plugins#state");
  const LV2_URID chunk = urids.Map(LV2_ATOM__Chunk);
  std::int32_t maxBlock = static_cast<std::int32_t>(input.U32());
  const std::uint8_t featureChoice = input.Byte();
  LV2_Options_Option options[2] = {{LV2_OPTIONS_INSTANCE, 0, urids.Map(LV2_BUF_SIZE__maxBlockLength), sizeof maxBlock,
                                    urids.Map((featureChoice & 4) != 0 ? LV2_ATOM__Float : LV2_ATOM__Int), &maxBlock},
                                   {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
  const LV2_Feature mapFeature{LV2_URID__map, &urids.map};
  const LV2_Feature optionsFeature{LV2_OPTIONS__options, options};
  const LV2_Feature* features[3] = {nullptr, nullptr, nullptr};
  std::size_t nFeatures = 0;
  if ((featureChoice & 1) != 0) {
    features[nFeatures++] = &mapFeature;
  }
  if ((featureChoice & 2) != 0) {
    features[nFeatures++] = &optionsFeature;
  }
  LV2_Handle h = d->instantiate(d, rate, "/nonexistent/", (featureChoice & 8) != 0 ? nullptr : features);
  if (h == nullptr) {
    return 0;
  }
  const auto* state = static_cast<const LV2_State_Interface*>(d->extension_data(LV2_STATE__interface));
  VEXA_FUZZ_CHECK(state != nullptr);

  std::vector<std::vector<float>> audio(kAudioBuffers, std::vector<float>(kFrames, 0.0f));
  float controls[kControlPorts] = {};
  // The audio ports come first (main inputs, side-chain, outputs), then the 13 controls;
  // a port index past them must be ignored.
  const bool stereo = std::strstr(d->URI, "stereo") != nullptr;
  const bool sidechain = std::strstr(d->URI, "sidechain") != nullptr;
  const std::uint32_t audioPorts = stereo ? 6 : sidechain ? 3 : 2;
  const std::uint32_t outputs = stereo ? 2 : 1;
  bool finiteInput = true;
  bool connected[32] = {};
  std::size_t bufferOf[8] = {};  // which audio array each audio port is on
  for (std::uint32_t p = 0; p < audioPorts; ++p) {
    bufferOf[p] = p % kAudioBuffers;
    d->connect_port(h, p, audio[bufferOf[p]].data());
    connected[p] = true;
  }
  for (std::uint32_t p = audioPorts; p < audioPorts + 13; ++p) {
    d->connect_port(h, p, &controls[p - audioPorts]);
    connected[p] = true;
  }
  std::size_t framesLeft = 300000;
  Property saved;
  for (int op = 0; op < 48 && !input.Empty(); ++op) {
    switch (input.Byte() % 8) {
      case 0: {  // connect a port to null, to a shared audio array or to a control slot
        const std::uint32_t port = input.Byte() % 24;
        const std::uint8_t what = input.Byte();
        if (port < audioPorts) {
          bufferOf[port] = what % kAudioBuffers;
          d->connect_port(h, port, (what & 7) == 0 ? nullptr : audio[bufferOf[port]].data());
          connected[port] = (what & 7) != 0;
        } else if (port >= audioPorts + 13) {
          d->connect_port(h, port, (what & 1) != 0 ? &controls[what % kControlPorts] : nullptr);
        } else {
          d->connect_port(h, port, (what & 7) == 0 ? nullptr : &controls[what % kControlPorts]);
          connected[port] = (what & 7) != 0;
        }
        break;
      }
      case 1: {  // any bits into a control
        const std::uint32_t bits = input.U32();
        std::memcpy(&controls[input.Byte() % kControlPorts], &bits, sizeof bits);
        break;
      }
      case 2: {  // fill an audio array, NaN and infinities included
        std::vector<float>& a = audio[input.Byte() % kAudioBuffers];
        const std::uint8_t kind = input.Byte();
        for (std::size_t i = 0; i < a.size(); ++i) {
          a[i] = kind == 0xff ? NAN : std::sin(static_cast<float>(i) * 0.01f * static_cast<float>(kind)) * 0.5f;
        }
        finiteInput = finiteInput && kind != 0xff;
        break;
      }
      case 3: {  // run
        static const std::uint32_t kRuns[] = {0, 1, 2, 64, 511, 8192, 8193, 65536, 65537, kFrames};
        const std::uint32_t n = input.Pick(kRuns);
        if (n > framesLeft) {
          break;
        }
        framesLeft -= n;
        d->run(h, n);
        bool allConnected = true;
        for (std::uint32_t p = 0; p < audioPorts; ++p) {
          allConnected = allConnected && connected[p];
        }
        if (allConnected && finiteInput) {
          for (std::uint32_t o = audioPorts - outputs; o < audioPorts; ++o) {
            const std::vector<float>& out = audio[bufferOf[o]];
            for (std::uint32_t i = 0; i < n; ++i) {
              VEXA_FUZZ_CHECK(std::isfinite(out[i]));
            }
          }
        }
        break;
      }
      case 4: d->activate(h); break;
      case 5: d->deactivate(h); break;
      case 6: {  // save, then restore what was saved and save again: the same bytes
        Property first;
        if (state->save(h, &Store, &first, 0, nullptr) != LV2_STATE_SUCCESS) {
          break;
        }
        VEXA_FUZZ_CHECK(first.key == stateKey && first.type == chunk);
        VEXA_FUZZ_CHECK(state->restore(h, &Retrieve, &first, 0, nullptr) == LV2_STATE_SUCCESS);
        Property second;
        VEXA_FUZZ_CHECK(state->save(h, &Store, &second, 0, nullptr) == LV2_STATE_SUCCESS);
        VEXA_FUZZ_CHECK(second.bytes == first.bytes);
        saved = first;
        break;
      }
      default: {  // restore something: missing, wrong type or key, short, random bytes
        Property p = saved;
        const std::uint8_t how = input.Byte();
        p.key = (how & 1) != 0 ? stateKey : urids.Map("urn:other");
        p.type = (how & 2) != 0 ? chunk : urids.Map(LV2_ATOM__Float);
        p.present = (how & 4) != 0;
        if ((how & 8) != 0) {
          p.bytes.clear();
          const std::size_t n = input.Byte() % 100;
          for (std::size_t i = 0; i < n; ++i) {
            p.bytes.push_back(input.Byte());
          }
        }
        state->restore(h, &Retrieve, &p, 0, nullptr);
        break;
      }
    }
  }
  d->cleanup(h);
  return 0;
}
