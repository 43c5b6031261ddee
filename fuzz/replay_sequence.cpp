// replay_sequence FILE [INPUTS]: feeds the packets of the last INPUTS fuzzer inputs (1
// unless given; 0 all) of a kept decoder sequence to fresh decoders, one per port,
// opened, flushed and closed as the port did, on one thread. Writes the bytes of the
// last input to FILE.input.
#include "decodersequence.h"

#include <cstdio>
#include <cstdlib>
#include <map>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// One port's decoder; a null context means closed. There is no destructor, so the owner has to
// call Close.
struct SDecoder {
    AVCodecContext* context = nullptr;
    // avcodec_free_context sets the pointer to null and accepts a null one, so closing twice does
    // no harm.
    void Close() { avcodec_free_context(&context); }
    bool Open(AVCodecID codec)
    {
        Close();
        const AVCodec* decoder = avcodec_find_decoder(codec);
        if (decoder == nullptr || (context = avcodec_alloc_context3(decoder)) == nullptr)
            return false;
        // One thread, so that decoding runs inside the calls below and does not depend on timing.
        context->thread_count = 1;
        context->thread_type = 0;
        if (avcodec_open2(context, decoder, nullptr) < 0) {
            Close();
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [INPUTS]\n", argv[0]);
        return 2;
    }
    const std::vector<DecoderSequence::SRecord> records = DecoderSequence::Read(argv[1]);
    const long inputs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 1;
    size_t from = 0;
    long seen = 0;
    // Counts inputs from the end: with inputs at records 0, 10 and 25, INPUTS 2 starts at 10. When
    // there are fewer inputs than asked for, or INPUTS is 0, from stays 0.
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i].kind == DecoderSequence::kInput && inputs > 0 && ++seen == inputs) {
            from = i;
            break;
        }
    }
    for (size_t i = records.size(); i-- > 0;) {
        if (records[i].kind == DecoderSequence::kInput) {
            const std::string path = std::string(argv[1]) + ".input";
            if (FILE* f = std::fopen(path.c_str(), "wb")) {
                std::fwrite(records[i].data.data(), 1, records[i].data.size(), f);
                std::fclose(f);
            }
            break;
        }
    }
    std::map<uint32_t, SDecoder> decoders;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    size_t packets = 0;
    size_t pictures = 0;
    for (size_t i = from; i < records.size(); ++i) {
        const DecoderSequence::SRecord& r = records[i];
        // Makes a closed decoder for a port not seen before.
        SDecoder& d = decoders[r.port];
        switch (r.kind) {
        case DecoderSequence::kInput:
        case DecoderSequence::kDecoded:
        case DecoderSequence::kOverlap:
            break;
        case DecoderSequence::kOpen:
            d.Open(static_cast<AVCodecID>(r.codec));
            break;
        case DecoderSequence::kFlush:
            if (d.context != nullptr)
                avcodec_flush_buffers(d.context);
            break;
        case DecoderSequence::kClose:
            d.Close();
            break;
        case DecoderSequence::kPacket: {
            // The replay may start after the port's open record, or the open may have failed;
            // packets are skipped until an open succeeds.
            if (d.context == nullptr)
                break;
            // libavcodec may read past the end of the data, so zeroed padding follows it.
            AVBufferRef* buffer = av_buffer_allocz(r.data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            std::copy(r.data.begin(), r.data.end(), buffer->data);
            // The packet now owns the buffer, and av_packet_unref below releases it.
            packet->buf = buffer;
            packet->data = buffer->data;
            packet->size = static_cast<int>(r.data.size());
            packet->flags = (r.flags & 1) ? AV_PKT_FLAG_KEY : 0;
            avcodec_send_packet(d.context, packet);
            av_packet_unref(packet);
            // Takes every picture that is ready before the next packet, since a decoder with
            // pictures waiting may refuse input.
            while (avcodec_receive_frame(d.context, frame) == 0) {
                ++pictures;
                av_frame_unref(frame);
            }
            // Counts packets offered, including those the decoder rejected.
            ++packets;
            break;
        }
        }
    }
    for (auto& [port, d] : decoders)
        d.Close();
    av_frame_free(&frame);
    av_packet_free(&packet);
    std::printf("%zu records from %zu, %zu packets, %zu pictures\n", records.size() - from, from, packets, pictures);
    return 0;
}
