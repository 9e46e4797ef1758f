// kelmardec: takes a whole TMC or MPT file from upstream and plays it as raw audio
// (S16LE, 44100 Hz; two channels for TMC, one for MPT) through an engine process of its own.
#pragma once
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_KELMAR_DEC (gst_kelmar_dec_get_type())
G_DECLARE_FINAL_TYPE(GstKelmarDec, gst_kelmar_dec, GST, KELMAR_DEC, GstElement)

G_END_DECLS
