#pragma once

// Seen in place of the framework's header by the VST3 client's translation unit only (see
// src/CMakeLists.txt). The four classes below stand in for the framework's classes of the same names;
// those are still compiled, renamed, and never used. They differ from JUCE 7.0.5's in five ways:
//  - a call of more frames than the block announced at set-up (VST3 forbids it; hosts do it) was copied
//    whole into scratch buffers sized for the announced block, past their end. Here it is processed in
//    pieces of at most the announced length: the client's own code processes the first piece, and the
//    pieces after it are processed here the same way, so that the output is what calls of the
//    announced length would give. While a later piece is processed, getPieceStart() tells the client
//    how far into the call it starts, by which the client's play head advances the position.
//  - a host that announced a block of no frames (0 or less) had every call copied into buffers of no
//    frames. Here the pieces are at least one frame long (pieceLength = jmax (1, blockSize)), and a
//    call before any preparation, with no piece length yet, is silent. (The client refuses such a
//    set-up now, and the preparation keeps the block before it.)
//  - each input bus's channel mapping, a vector inside, was copied on every call: eight allocations
//    and frees a call on the audio thread. Here the mappings are read in place.
//  - a restart asked from the audio thread (the latency changes there when an effect reports a new one)
//    posted a message, which takes the message queue's lock and allocates. Here it waits in its flags
//    for the next tick of a timer on the message thread, one for all the instances of the process.
//  - a preparation that ran out of memory (a host may announce any block) left a scratch buffer
//    pointing at the memory it had given up. Here both buffers are made aside and take the place of
//    the old ones once both exist (ClientBufferMapper::prepare), so that a failed preparation leaves
//    them as they were.
// The rest is the framework's code.

#include "platform/bypass_report.h"

#define ClientBufferMapperData framework_ClientBufferMapperData
#define ClientBufferMapper framework_ClientBufferMapper
#define ClientRemappedBuffer framework_ClientRemappedBuffer
#define ComponentRestarter framework_ComponentRestarter
#include_next <juce_audio_processors/format_types/juce_VST3Common.h>
#undef ComponentRestarter
#undef ClientRemappedBuffer
#undef ClientBufferMapper
#undef ClientBufferMapperData

// Configure checks that the framework's header is the one this was written against
// (cmake/framework_files.cmake); the version is the coarser check a compile makes.
static_assert(JUCE_VERSION == 0x070005,
              "written against JUCE 7.0.5's VST3 client: check it before moving to another version");
// The pieces after the first are processed without the call's MIDI, which this plug-in neither takes nor
// makes.
static_assert(! JucePlugin_WantsMidiInput && ! JucePlugin_ProducesMidiOutput);

namespace juce
{

template <typename FloatType>
class ClientBufferMapperData
{
public:
    void prepare (int numChannels, int blockSize)
    {
        // At least one frame, so that a host that announced no block still has its calls processed.
        pieceLength = jmax (1, blockSize);
        scratchBuffer.setSize (numChannels, pieceLength);
        channels.reserve ((size_t) jmin (128, numChannels));
    }

    // The most frames of a call the scratch buffers hold; 0 before the first preparation.
    int getPieceLength() const noexcept { return pieceLength; }

    // Frames [start, start + numSamples) of the host's call, where numSamples <= getPieceLength().
    AudioBuffer<FloatType> getMappedBuffer (Steinberg::Vst::ProcessData& data,
                                            int start,
                                            int numSamples,
                                            const std::vector<DynamicChannelMapping>& inputMap,
                                            const std::vector<DynamicChannelMapping>& outputMap)
    {
        jassert (numSamples <= pieceLength);

        scratchBuffer.clear();
        channels.clear();

        const auto usedChannels = countUsedClientChannels (inputMap, outputMap);

        // WaveLab workaround: This host may report the wrong number of inputs/outputs so re-count here
        const auto vstInputs = countValidBuses<FloatType> (data.inputs, data.numInputs);

        if (! validateLayouts<FloatType> (data.inputs, data.inputs + vstInputs, inputMap))
            return getBlankBuffer (usedChannels, numSamples);

        setUpInputChannels (data, (size_t) vstInputs, start, numSamples, scratchBuffer, inputMap, channels);
        setUpOutputChannels (scratchBuffer, outputMap, channels);

        const auto channelPtr = channels.empty() ? scratchBuffer.getArrayOfWritePointers()
                                                 : channels.data();

        return { channelPtr, (int) channels.size(), numSamples };
    }

private:
    static void setUpInputChannels (Steinberg::Vst::ProcessData& data,
                                    size_t vstInputs,
                                    int start,
                                    int numSamples,
                                    ScratchBuffer<FloatType>& scratchBuffer,
                                    const std::vector<DynamicChannelMapping>& map,
                                    std::vector<FloatType*>& channels)
    {
        for (size_t busIndex = 0; busIndex < map.size(); ++busIndex)
        {
            const auto& mapping = map[busIndex];

            if (! mapping.isClientActive())
                continue;

            const auto originalSize = channels.size();

            for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                channels.push_back (scratchBuffer.getNextChannelBuffer());

            if (mapping.isHostActive() && busIndex < vstInputs)
            {
                auto** busPtr = getAudioBusPointer (detail::Tag<FloatType>{}, data.inputs[busIndex]);

                for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                {
                    FloatVectorOperations::copy (channels[(size_t) mapping.getJuceChannelForVst3Channel ((int) channelIndex) + originalSize],
                                                 busPtr[channelIndex] + start,
                                                 (size_t) numSamples);
                }
            }
            else
            {
                for (size_t channelIndex = 0; channelIndex < mapping.size(); ++channelIndex)
                    FloatVectorOperations::clear (channels[originalSize + channelIndex], (size_t) numSamples);
            }
        }
    }

    static void setUpOutputChannels (ScratchBuffer<FloatType>& scratchBuffer,
                                     const std::vector<DynamicChannelMapping>& map,
                                     std::vector<FloatType*>& channels)
    {
        for (size_t i = 0, initialBusIndex = 0; i < (size_t) map.size(); ++i)
        {
            const auto& mapping = map[i];

            if (mapping.isClientActive())
            {
                for (size_t j = 0; j < mapping.size(); ++j)
                {
                    if (channels.size() <= initialBusIndex + j)
                        channels.push_back (scratchBuffer.getNextChannelBuffer());
                }

                initialBusIndex += mapping.size();
            }
        }
    }

    AudioBuffer<FloatType> getBlankBuffer (int usedChannels, int usedSamples)
    {
        // The host is ignoring the bus layout we requested, so we can't process sensibly!
        jassertfalse;

        // Return a silent buffer for the AudioProcessor to process
        for (auto i = 0; i < usedChannels; ++i)
        {
            channels.push_back (scratchBuffer.getNextChannelBuffer());
            FloatVectorOperations::clear (channels.back(), usedSamples);
        }

        return { channels.data(), (int) channels.size(), usedSamples };
    }

    std::vector<FloatType*> channels;
    ScratchBuffer<FloatType> scratchBuffer;
    int pieceLength = 0;
};

//==============================================================================
// The framework's mapper with the buffers above, and the processor that the pieces of a long call after
// the first are handed to.
class ClientBufferMapper  : public framework_ClientBufferMapper
{
public:
    void updateFromProcessor (AudioProcessor& processor)
    {
        framework_ClientBufferMapper::updateFromProcessor (processor);
        client = &processor;
        bypassReport = dynamic_cast<const qelm::bypass_report*> (&processor);

        // Without a bypass parameter of its own, the processor is called bypassed while the host's
        // bypass is on, and only it can tell whether a call's first piece was.
        jassert (bypassReport != nullptr || processor.getBypassParameter() != nullptr);
    }

    void prepare (int blockSize)
    {
        const auto findNumChannelsWhenAllBusesEnabled = [] (const auto& map)
        {
            return std::accumulate (map.cbegin(), map.cend(), 0, [] (auto acc, const auto& item)
            {
                return acc + (int) item.size();
            });
        };

        const auto numChannels = jmax (findNumChannelsWhenAllBusesEnabled (getInputMap()),
                                       findNumChannelsWhenAllBusesEnabled (getOutputMap()));

        // Made aside, so that when memory runs out (std::bad_alloc) the buffers stay as they were: a
        // buffer whose growth throws is left pointing at the memory it gave up.
        ClientBufferMapperData<float> nextFloatData;
        ClientBufferMapperData<double> nextDoubleData;
        nextFloatData .prepare (numChannels, blockSize);
        nextDoubleData.prepare (numChannels, blockSize);
        floatData  = std::move (nextFloatData);
        doubleData = std::move (nextDoubleData);
    }

    auto& getData (detail::Tag<float>)  { return floatData; }
    auto& getData (detail::Tag<double>) { return doubleData; }

    // The frames of the call before the piece being processed, by which the client advances the
    // position its play head tells; 0 outside processLaterPiece. Audio thread only.
    int64 getPieceStart() const noexcept { return pieceStart; }

    // Processes the piece of a call that starts `start` frames into it, after its first, as the client
    // processed the first: under the callback lock, silent while suspended, and bypassed if the first
    // piece was.
    template <typename FloatType>
    void processLaterPiece (AudioBuffer<FloatType>& piece, int start)
    {
        if (client == nullptr)
        {
            piece.clear();
            return;
        }

        pieceStart = start;
        const ScopeGuard backAtTheStart { [this] { pieceStart = 0; } };
        const ScopedLock sl (client->getCallbackLock());

        if (client->isSuspended())
        {
            piece.clear();
            return;
        }

        MidiBuffer noMidi;

        if (client->getBypassParameter() == nullptr && bypassReport != nullptr && bypassReport->last_block_bypassed())
            client->processBlockBypassed (piece, noMidi);
        else
            client->processBlock (piece, noMidi);
    }

private:
    ClientBufferMapperData<float> floatData;
    ClientBufferMapperData<double> doubleData;
    AudioProcessor* client = nullptr;
    const qelm::bypass_report* bypassReport = nullptr;
    int64 pieceStart = 0;
};

//==============================================================================
/*  Holds a buffer in the JUCE channel layout, and a reference to a Vst ProcessData struct, and
    copies each JUCE channel to the appropriate host output channel when this object goes
    out of scope.

    The buffer holds the call's first piece, which the client processes; going out of scope, this
    object delivers it, then maps, processes and delivers each further piece of the call in turn.
*/
template <typename FloatType>
class ClientRemappedBuffer
{
public:
    ClientRemappedBuffer (ClientBufferMapper& mapperIn, Steinberg::Vst::ProcessData& hostData)
        : mapper (mapperIn),
          mapperData (mapperIn.getData (detail::Tag<FloatType>{})),
          data (hostData),
          numSamples (jmax (0, (int) hostData.numSamples)),
          pieceLength (mapperData.getPieceLength()),
          firstLength (jmin (numSamples, pieceLength))
    {
        buffer = mapperData.getMappedBuffer (data, 0, firstLength, mapper.getInputMap(), mapper.getOutputMap());
    }

    ~ClientRemappedBuffer()
    {
        // WaveLab workaround: This host may report the wrong number of inputs/outputs so re-count here
        const auto vstOutputs = (size_t) countValidBuses<FloatType> (data.outputs, data.numOutputs);
        const auto& outputMap = mapper.getOutputMap();

        if (! validateLayouts<FloatType> (data.outputs, data.outputs + vstOutputs, outputMap))
        {
            clearHostOutputBuses (vstOutputs);
            return;
        }

        // Never prepared, no frame could be processed: the host hears silence.
        if (pieceLength == 0)
        {
            clearHostOutputBuses (vstOutputs);
            return;
        }

        copyToHostOutputBuses (vstOutputs, 0, firstLength);

        for (int start = firstLength; start < numSamples; start += pieceLength)
        {
            const auto length = jmin (pieceLength, numSamples - start);
            buffer = mapperData.getMappedBuffer (data, start, length, mapper.getInputMap(), outputMap);
            mapper.processLaterPiece (buffer, start);
            copyToHostOutputBuses (vstOutputs, start, length);
        }
    }

    AudioBuffer<FloatType> buffer;

private:
    void copyToHostOutputBuses (size_t vstOutputs, int start, int length) const
    {
        const auto& outputMap = mapper.getOutputMap();

        for (size_t i = 0, juceBusOffset = 0; i < outputMap.size(); ++i)
        {
            const auto& mapping = outputMap[i];

            if (mapping.isHostActive() && i < vstOutputs)
            {
                auto& bus = data.outputs[i];

                if (mapping.isClientActive())
                {
                    for (size_t j = 0; j < mapping.size(); ++j)
                    {
                        auto* hostChannel = getAudioBusPointer (detail::Tag<FloatType>{}, bus)[j] + start;
                        const auto juceChannel = juceBusOffset + (size_t) mapping.getJuceChannelForVst3Channel ((int) j);
                        FloatVectorOperations::copy (hostChannel, buffer.getReadPointer ((int) juceChannel), (size_t) length);
                    }
                }
                else
                {
                    for (size_t j = 0; j < mapping.size(); ++j)
                    {
                        auto* hostChannel = getAudioBusPointer (detail::Tag<FloatType>{}, bus)[j] + start;
                        FloatVectorOperations::clear (hostChannel, (size_t) length);
                    }
                }
            }

            if (mapping.isClientActive())
                juceBusOffset += mapping.size();
        }
    }

    void clearHostOutputBuses (size_t vstOutputs) const
    {
        // The host provided us with an unexpected bus layout, or called before setting up.
        jassertfalse;

        std::for_each (data.outputs, data.outputs + vstOutputs, [this] (auto& bus)
        {
            auto** busPtr = getAudioBusPointer (detail::Tag<FloatType>{}, bus);
            std::for_each (busPtr, busPtr + bus.numChannels, [this] (auto* ptr)
            {
                if (ptr != nullptr)
                    FloatVectorOperations::clear (ptr, numSamples);
            });
        });
    }

    ClientBufferMapper& mapper;
    ClientBufferMapperData<FloatType>& mapperData;
    Steinberg::Vst::ProcessData& data;
    const int numSamples;
    const int pieceLength;
    const int firstLength;

    JUCE_DECLARE_NON_COPYABLE (ClientRemappedBuffer)
    JUCE_DECLARE_NON_MOVEABLE (ClientRemappedBuffer)
};

//==============================================================================
/*  Ensures that a 'restart' call only ever happens on the main thread: at once when asked there,
    otherwise at the next tick of the one timer that every restarter of the process shares.
*/
class ComponentRestarter
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void restartComponentOnMessageThread (int32 flags) = 0;
    };

    explicit ComponentRestarter (Listener& listenerIn)
        : listener (listenerIn)
    {
        poll->add (*this);
    }

    ~ComponentRestarter() noexcept
    {
        poll->remove (*this);
    }

    // On the audio thread this only stores flags: no lock, no message, no allocation.
    void restart (int32 newFlags)
    {
        if (newFlags == 0)
            return;

        flags.fetch_or (newFlags);

        if (MessageManager::getInstance()->isThisTheMessageThread())
            deliver();
        else
            poll->markPending();
    }

    // A restart asked from another thread reaches the host within this time, and the message thread
    // wakes for the restarters 50 times a second, however many instances there are.
    static constexpr int pollMilliseconds = 20;

private:
    // The timer of all the restarters of the process, on the message thread: a tick that finds no
    // restart pending costs one atomic exchange, and the message thread's wake-ups do not grow with
    // the number of instances. Made with the first restarter and deleted with the last.
    class Poll : private Timer
    {
    public:
        Poll()
        {
            startTimer (pollMilliseconds);
        }

        ~Poll() override
        {
            // A timer stopped on another thread could still be ticking on the message thread; that one
            // is held meanwhile, as the client holds it while it releases an instance.
            std::optional<MessageManagerLock> held;

            auto* messages = MessageManager::getInstanceWithoutCreating();

            if (messages != nullptr && ! messages->isThisTheMessageThread())
                held.emplace();

            stopTimer();
        }

        void add (ComponentRestarter& restarter)
        {
            const ScopedLock sl (lock);
            restarters.add (&restarter);
        }

        // Waits while a tick delivers, so that no delivery reaches a restarter that is gone.
        void remove (ComponentRestarter& restarter)
        {
            const ScopedLock sl (lock);
            const auto index = restarters.indexOf (&restarter);

            if (index < 0)
                return;

            restarters.remove (index);

            // A host may release an instance from inside a restart the tick delivers.
            if (index <= delivering)
                --delivering;
        }

        void markPending() noexcept  { pending.store (true); }

    private:
        void timerCallback() override
        {
            if (! pending.exchange (false))
                return;

            const ScopedLock sl (lock);

            for (delivering = 0; delivering < restarters.size(); ++delivering)
                restarters.getUnchecked (delivering)->deliver();

            delivering = -1;
        }

        CriticalSection lock;
        Array<ComponentRestarter*> restarters;
        int delivering = -1;
        std::atomic<bool> pending { false };
    };

    void deliver()
    {
        if (const auto pending = flags.exchange (0); pending != 0)
            listener.restartComponentOnMessageThread (pending);
    }

    Listener& listener;
    std::atomic<int32> flags { 0 };
    SharedResourcePointer<Poll> poll;
};

} // namespace juce
