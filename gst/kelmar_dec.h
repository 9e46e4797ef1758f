// kelmardec: takes a whole TMC or MPT file from upstream and plays it as raw audio (S16 in the
// machine's byte order, 44100 Hz; two channels for TMC, one for MPT), a libkelmar song of its
// own in its own streaming thread.
#pragma once
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_KELMAR_DEC (gst_kelmar_dec_get_type())
G_DECLARE_FINAL_TYPE(GstKelmarDec, gst_kelmar_dec, GST, KELMAR_DEC, GstElement)

G_END_DECLS
