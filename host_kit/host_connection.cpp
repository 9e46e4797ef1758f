#include "host_connection.h"

#include "or_default.h"

namespace {

// A host without visualisation or DSP: nothing is shown, samples pass unchanged.
void NoVisualisationStart(int, int) {}
void NoVisualisationEnd() {}
void NoPcm(void*, int, int, int) {}
int NoMode() {
  return 0;
}
int NoSpectrum(void*, int, int) {
  return 0;
}
// Either pointer may be null; the other count is still set to 0.
int NoWaveMode(int* spectrum_channels, int* wave_channels) {
  if (spectrum_channels != nullptr) *spectrum_channels = 0;
  if (wave_channels != nullptr) *wave_channels = 0;
  return 0;
}
int NoWave(void*, int) {
  return 0;
}
void NoVisualisationInfo(int, int) {}
int NoDsp() {
  return 0;
}
// The result is the number of samples to go on with, so it must be count: 0 would drop the sound.
int SamplesUnchanged(short*, int count, int, int, int) {
  return count;
}
void NoStreamInfo(int, int, int, int) {}

}  // namespace

void ConnectHost(In_Module* module, const HostSide& host) {
  const HostOperations& operations = host.operations;
  module->hMainWindow = host.main_window;
  module->hDllInstance = host.instance;
  module->outMod = host.output;
  module->SAVSAInit = OrDefault(operations.SAVSAInit, NoVisualisationStart);
  module->SAVSADeInit = OrDefault(operations.SAVSADeInit, NoVisualisationEnd);
  module->SAAddPCMData = OrDefault(operations.SAAddPCMData, NoPcm);
  // HostOperations has no entry for the mode queries, SAAdd, VSAAdd or the DSP pair, so a host
  // cannot replace these.
  module->SAGetMode = NoMode;
  module->SAAdd = NoSpectrum;
  module->VSAAddPCMData = OrDefault(operations.VSAAddPCMData, NoPcm);
  module->VSAGetMode = NoWaveMode;
  module->VSAAdd = NoWave;
  module->VSASetInfo = OrDefault(operations.VSASetInfo, NoVisualisationInfo);
  module->dsp_isactive = NoDsp;
  module->dsp_dosamples = SamplesUnchanged;
  module->SetInfo = OrDefault(operations.SetInfo, NoStreamInfo);
  if (host.output != nullptr) {
    host.output->hMainWindow = host.main_window;
    host.output->hDllInstance = host.instance;
  }
}
