/*
 * Equalises two channels, each by six biquads that filter the same input in parallel. A band's
 * output is added to the unfiltered signal and weighted by a factor worked out from its dB
 * control; the weighted sum is then scaled and written back over the input. reset sizes the
 * buffers and returns both units to their defaults, so controls and modes have to be set after it
 * and before process. Both units draw from one random generator, which makes the order of the
 * draws part of the result.
 */
#include "effects/eq/luftikus.h"

#include <algorithm>
#include <cmath>

namespace qelm::zrad {

namespace {

using coefficients = luftikus::biquad_coefficients;
constexpr int rate_class_count = luftikus::rate_class_count;

// Bands 0 to 3 are broad band-passes peaking at a gain of 5 near 9.65, 38.8, 155.7 and 626.5 Hz; band
// 4 rises from zero at DC to about 7.87 through one real pole. Columns: rates up to 44100, 48000,
// 88200, 96000, 176400 and above.
constexpr coefficients band_sets[5][rate_class_count] = {
    {
        {0.00687960864176262, -2.6786482747454e-05, -0.00685282215901528, -1.99725162775152, 0.997253513839842},
        {0.00632034478713139, -2.26130616749476e-05, -0.00629773172545611, -1.99747479246959, 0.997476384697481},
        {0.00343881436415949, -6.70125989810089e-06, -0.00343211310426172, -1.99862534266006, 0.998625814506316},
        {0.00315933681746894, -5.65686141906774e-06, -0.00315367995604976, -1.99873699833689, 0.998737396645296},
        {0.00171915978285275, -1.67589309696403e-06, -0.0017174838897559, -1.99931255326336, 0.999312671265478},
        {0.00157945958506178, -1.41466358760667e-06, -0.00157804492147429, -1.99936839949014, 0.999368499098693},
    },
    {
        {0.027734373141687, -0.00043197866607203, -0.0273023944756151, -1.98896222677188, 0.988992646474317},
        {0.025476157962407, -0.000364803962707549, -0.0251113539996993, -1.98985680876498, 0.989882497606123},
        {0.0138511269787662, -0.000108302619675094, -0.0137428243590912, -1.99447358377112, 0.994481209732359},
        {0.0127245248924197, -9.14393477491338e-05, -0.0126330855446709, -1.99492203938101, 0.994928477912536},
        {0.006921552618389, -2.71136854301801e-05, -0.00689443893295871, -1.99723489256226, 0.997236801689728},
        {0.0063588772000851, -2.28893009879272e-05, -0.00633598789909717, -1.99745941530163, 0.997461026980162},
    },
    {
        {0.112038261600862, -0.00682628986731748, -0.105211971733544, -1.95606842395769, 0.956549951070252},
        {0.102858434245967, -0.00577404214223232, -0.0970843921037347, -1.95960424741847, 0.960011433245174},
        {0.0557612521988229, -0.00172786240128997, -0.0540333897975331, -1.97791935459353, 0.978041071529015},
        {0.0512113420894151, -0.00145990579024957, -0.0497514362991657, -1.97970461050796, 0.97980744427529},
        {0.027815957908494, -0.00043451062088784, -0.0273814472876059, -1.98892992093676, 0.988960518958525},
        {0.0255510857445522, -0.000366942707050733, -0.0251841430375016, -1.98982711477985, 0.989852954242112},
    },
    {
        {0.46215913087529, -0.100724966059873, -0.361434164815417, -1.82798233640788, 0.835279234299374},
        {0.42362385664754, -0.0859982330049096, -0.33762562364263, -1.84154533049417, 0.847748701860461},
        {0.227449290098967, -0.026873398640382, -0.200575891458585, -1.91248877535835, 0.914394891626221},
        {0.208671241939082, -0.022791030981683, -0.185880210957399, -1.91947493614855, 0.921089661960586},
        {0.112706015222845, -0.00690610777545975, -0.105799907447385, -1.95581164515436, 0.956298813135888},
        {0.103471034606003, -0.00584163728164944, -0.0976293973243535, -1.95936795193912, 0.95977991208492},
    },
    {
        {7.22624337378255, -7.22841124679468, 0.00216787301213476, -0.839710985475125, 0},
        {7.27513453384051, -7.27658956074728, 0.0014550269067681, -0.851714980142772, 0},
        {7.54018594612319, -7.5405629554205, 0.00037700929730616, -0.916357455076961, 0},
        {7.56617029618815, -7.56654860470296, 0.000378308514809408, -0.922884055633627, 0},
        {7.70436825885978, -7.70436825885978, 0, -0.957265613650131, 0},
        {7.71775346687211, -7.71775346687211, 0, -0.960668546187303, 0},
    },
};

// The high band's corners "2.5kHz" ... "40kHz": a zero at DC and one real pole each.
constexpr coefficients high_band_sets[5][rate_class_count] = {
    {
        {8.7136995897128, -8.7197991794256, 0.00609958971279896, -0.75318325668643, 0},
        {8.80918551130678, -8.81447102261357, 0.00528551130678407, -0.770730381231748, 0},
        {9.32493249324932, -9.32586498649865, 0.000932493249324933, -0.867861311896336, 0},
        {9.37693769376938, -9.37787538753875, 0.000937693769376938, -0.87791251342702, 0},
        {9.654, -9.654, 0, -0.93159074270644, 0},
        {9.682, -9.682, 0, -0.936969857267042, 0},
    },
    {
        {7.65520008023267, -7.67740016046535, 0.0222000802326748, -0.567285018152776, 0},
        {7.81375300721732, -7.83250601443464, 0.0187530072173216, -0.594025320553635, 0},
        {8.71148459383753, -8.71496918767507, 0.00348459383753501, -0.75318325668643, 0},
        {8.80752300920368, -8.81104601840736, 0.00352300920368147, -0.770730381231748, 0},
        {9.32493249324932, -9.32586498649865, 0.000932493249324933, -0.867861311896336, 0},
        {9.37693769376938, -9.37787538753875, 0.000937693769376938, -0.87791251342702, 0},
    },
    {
        {6.05465587044534, -6.12731174089069, 0.0726558704453441, -0.321812291820596, 0},
        {6.26260080645161, -6.31270161290322, 0.0501008064516129, -0.352866081458849, 0},
        {7.64523237179487, -7.65746474358974, 0.0122323717948718, -0.567285018152776, 0},
        {7.80514669069791, -7.81529338139582, 0.0101466906979073, -0.594025320553635, 0},
        {8.71148459383753, -8.71496918767507, 0.00348459383753501, -0.75318325668643, 0},
        {8.80752300920368, -8.81104601840736, 0.00352300920368147, -0.770730381231748, 0},
    },
    {
        {3.91047559838359, -4.04695119676718, 0.136475598383587, -0.0896078418030509, 0},
        {4.1485914766278, -4.2767829532556, 0.128191476627799, -0.109010392557085, 0},
        {5.8493605880576, -5.88972117611519, 0.0403605880575974, -0.299345689467964, 0},
        {6.07843137254902, -6.11186274509804, 0.0334313725490196, -0.330167219083125, 0},
        {7.52103365384615, -7.53306730769231, 0.0120336538461538, -0.547124930402522, 0},
        {7.69030448717949, -7.70260897435898, 0.0123044871794872, -0.574601791750709, 0},
    },
    {
        {2.07898706896552, -2.22867413793103, 0.149687068965517, -0.00577869972806295, 0},
        {2.26547619047619, -2.43765238095238, 0.17217619047619, -0.00878377960664006, 0},
        {3.67794871794872, -3.76989743589744, 0.091948717948718, -0.0760177592938844, 0},
        {3.91611253196931, -4.00422506393862, 0.0881125319693094, -0.0937218203335811, 0},
        {5.65878208354303, -5.69556416708606, 0.0367820835430297, -0.275713183025195, 0},
        {5.90050327126321, -5.93885654252642, 0.0383532712632109, -0.306140197186814, 0},
    },
};

constexpr double band_dither = 0.00001;   // ±5e-6 on every band filter's input
constexpr float output_noise = 0.00001f;  // ±5e-6 at the output
constexpr double flush_below = 1e-10;     // without dither, quieter band outputs become 0
constexpr float jitter_threshold = 0.08f; // dB a control must move by to be jittered
constexpr float jitter_width = 0.08f;     // dB: offsets within ±0.04
constexpr float fine_jitter_scale = 0.2f;

// With the five lower bands at 0 dB and the high band off, the weights add up to about 1.397, so
// the fixed scale passes unfiltered signal at about 0.405, close to the baseline used by keep
// gain.
constexpr float fixed_output_scale = 0.29f;
constexpr float keep_gain_baseline = 0.398f;
// This is the value the straight-line branch of weight_of reaches at its lower end, 28.1 / (500 +
// 5.56), so the weight does not jump where the branches meet.
constexpr float lowest_band_weight = 0.05558193f; // 28.1 / 505.56

// The weight P of one of bands 0 ... 4 and the share O of its filtered part, from its control in dB.
struct band_weight {
    float p;
    float o;
};

// Three laws joined end to end. From -10 to -5 dB the weight stays at its lowest and only the
// filtered share grows; from -5 to 0 dB the weight rises to about 0.279; above 0 dB an exponential
// in the denominator takes it to about 3.85 at +10 dB. A change to one law's constants has to keep
// the joins at -5 and 0 dB, or a moving control will click.
band_weight weight_of(float db) noexcept
{
    // Maps -10 dB to 0, 0 dB to 0.5 and +10 dB to 1.
    float const r = db / 20.0f + 0.5f;
    if (r > 0.5f)
        return {static_cast<float>(28.1 / (4011.4 * std::exp(-7.4746 * static_cast<double>(r)) - 0.54573 + 5.56)), 1.0f};
    if (r >= 0.25f)
        return {28.1f / ((r - 0.25f) * -810.0f * 2.0f + 500.0f + 5.56f), 1.0f};
    // At -5 dB r is 0.25 and the share is 1, meeting the branch above; at -10 dB the share is 0
    // and the band adds plain input only.
    return {lowest_band_weight, 4.0f * r};
}

// The high band's weight N. Its law steps at +5 dB (A from 88.2 to 78.2), as the unit it models does.
float high_weight_of(float db) noexcept
{
    // 0 dB gives 28.1 / 505.56, about 0.056, and +10 dB about 4.95. At the step the weight goes
    // from about 0.300 to 0.335.
    float const h = db / 10.0f;
    double const a = h <= 0.5f ? static_cast<double>(500.0f - 823.6f * h)
                               : 3258.2 * std::exp(-7.4126 * static_cast<double>(h)) - 1.8466;
    return static_cast<float>(28.1 / (a + 5.56));
}

} // namespace

luftikus::biquad_coefficients luftikus::band_coefficients(int band, int rate_class, int type) noexcept
{
    // The rate class is clamped because it indexes the tables directly. The type matters only when
    // the band is not one of the first five.
    rate_class = std::clamp(rate_class, 0, rate_class_count - 1);
    if (band >= 0 && band < high_band)
        return band_sets[band][rate_class];
    // Type 0 has no row, so type 1 reads row 0.
    if (type >= 1 && type < high_type_count)
        return high_band_sets[type - 1][rate_class];
    // The zeros must be spelled out: a default-constructed set has b0 = 1 and would pass the input
    // through.
    return {0.0, 0.0, 0.0, 0.0, 0.0};
}

int luftikus::rate_class_of(double sample_rate) noexcept
{
    constexpr double upper[rate_class_count - 1] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0};
    int c = 0;
    // 44100 stays in class 0, anything just above it falls in class 1, and 192000 runs past the
    // last bound into class 5. The negated comparison also sends a NaN to the last class instead
    // of the first.
    while (c < rate_class_count - 1 && !(sample_rate <= upper[c]))
        ++c;
    return c;
}

// Direct form I, in place: the input sample is read before its slot is overwritten. The history
// keeps the dithered input and the double-precision output, not the rounded float that goes to the
// buffer.
void luftikus::biquad::process_block(float* values, int n, juce::Random& random) noexcept
{
    for (int i = 0; i < n; ++i) {
        double x = values[i];
        if (dither)
            x += (random.nextDouble() - 0.5) * band_dither;
        double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        // The zero also enters the output history, so a decaying filter comes to rest instead of
        // running on through ever smaller numbers. With dither on, the input noise keeps the
        // filter moving and the flush is skipped.
        if (!dither && std::abs(y) < flush_below)
            y = 0.0;
        values[i] = static_cast<float>(y);
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
    }
}

// Does the same arithmetic as process_block without dither, so a unit can change between the two
// paths and carry its filter memory on. A change to the recursion or the flush belongs in both.
void luftikus::biquad::process_together(biquad (&bands)[band_count], float const* input,
                                         float* const* outputs, int n) noexcept
{
    biquad b[band_count];
    // The loop runs on a local copy of the filters; the copy back at the end carries their memory
    // into the next block.
    std::copy_n(bands, band_count, b);
    for (int i = 0; i < n; ++i) {
        double const x = input[i];
        for (int k = 0; k < band_count; ++k) {
            auto& f = b[k];
            double y = f.c.b0 * x + f.c.b1 * f.x1 + f.c.b2 * f.x2 - f.c.a1 * f.y1 - f.c.a2 * f.y2;
            if (std::abs(y) < flush_below)
                y = 0.0;
            outputs[k][i] = static_cast<float>(y);
            f.x2 = f.x1;
            f.x1 = x;
            f.y2 = f.y1;
            f.y1 = y;
        }
    }
    std::copy_n(b, band_count, bands);
}

// Lays out seven regions of n floats, so 2048 samples take 14336 floats. Growing clears the
// contents, which is harmless because process_chunk fills each region before reading it. capacity_
// is set last, so an allocation that throws does not leave it claiming room that was not obtained.
void luftikus::channel_eq::resize_buffers(int n)
{
    if (n <= capacity_)
        return;
    work_.assign(static_cast<std::size_t>(n) * (band_count + 1), 0.0f);
    capacity_ = n;
}

void luftikus::channel_eq::restart(double sample_rate, juce::Random& random) noexcept
{
    random_ = &random;
    std::fill(std::begin(controls_), std::end(controls_), 0.0f);
    type_ = 0;
    analog_ = fine_jitter_ = keep_gain_ = false;
    // The rate class and the type must be settled before the loop, since update_bands picks the
    // coefficients by them.
    rate_class_ = rate_class_of(sample_rate);
    for (int b = 0; b < band_count; ++b) {
        // Clears the history and the dither flag, but also leaves pass-through coefficients, which
        // update_bands then replaces.
        bands_[b] = {};
        update_bands(b);
    }
}

void luftikus::channel_eq::set_control(int index, float db) noexcept
{
    float const old = controls_[index];
    controls_[index] = db;
    // The comparison is with the stored value, offset included. A move from 0 to 3 dB with a draw
    // of 0.75 stores 3.02; when 3 dB arrives again the difference is only 0.02, so exactly 3 is
    // stored. The threshold must stay above the largest offset, or a resting control would keep
    // drawing new ones. Slow moves in steps of up to 0.08 dB get no offset.
    if (analog_ && std::abs(old - db) > jitter_threshold) {
        float const r = random_->nextFloat();
        controls_[index] = db + (r - 0.5f) * jitter_width * (fine_jitter_ ? fine_jitter_scale : 1.0f);
    }
}

// Only the high band's coefficients depend on the type; the others are loaded again with the same
// values.
void luftikus::channel_eq::set_mode(int type) noexcept
{
    type_ = type;
    for (int b = 0; b < band_count; ++b)
        update_bands(b);
}

void luftikus::channel_eq::update_bands(int band) noexcept
{
    if (band < 0 || band >= band_count)
        return;
    // Replaces the coefficients alone. History and dither flag stay, so this can be called every
    // block without interrupting the sound.
    bands_[band].c = band_coefficients(band, rate_class_, type_);
}

// One flag governs three things: the offsets in set_control, the dither inside the bands and the
// noise at the output.
void luftikus::channel_eq::set_all_bands_flag(bool analog) noexcept
{
    analog_ = analog;
    for (auto& b : bands_)
        b.dither = analog;
}

void luftikus::channel_eq::process(float* x, int n) noexcept
{
    // The buffers are sized in reset for the largest block; a longer one is taken in pieces rather than
    // growing them here.
    while (n > 0) {
        // With room for 2048 samples, a block of 5000 is taken as 2048, 2048 and 904. Filter
        // memory carries across the pieces.
        int const piece = std::min(n, capacity_);
        // Without buffers the piece is 0 and the loop would not advance, so the signal is left as
        // it came.
        if (piece <= 0)
            return;
        process_chunk(x, piece);
        x += piece;
        n -= piece;
    }
}

// Filters into the work buffers, sums into the last one and writes x only at the end, because
// every band and the mix still need the unfiltered input.
void luftikus::channel_eq::process_chunk(float* x, int n) noexcept
{
    auto const count = static_cast<std::size_t>(n);
    // Regions lie capacity_ floats apart, not n, so a short piece still finds them in the same
    // places.
    auto buffer = [&](int b) { return work_.data() + static_cast<std::size_t>(b) * static_cast<std::size_t>(capacity_); };

    band_weight w[high_band];
    float sum = 0.0f;
    for (int b = 0; b < high_band; ++b) {
        w[b] = weight_of(controls_[b]);
        sum += w[b].p;
    }
    float const high = high_weight_of(controls_[high_band]);
    // With the high band off, its weight must stay out of the sum too; otherwise keep gain would
    // divide by a share that was not mixed in. Its filter still runs, so the number of dither
    // draws does not depend on the type.
    bool const high_on = type_ != 0;
    if (high_on)
        sum += high;

    bool const dithered = std::any_of(std::begin(bands_), std::end(bands_), [](biquad const& b) { return b.dither; });
    if (dithered) {
        // Band by band: the dither draws keep their order.
        for (int b = 0; b < band_count; ++b) {
            // process_block works in place, so each band gets its own copy of the input.
            std::copy_n(x, count, buffer(b));
            bands_[b].process_block(buffer(b), n, *random_);
        }
    } else {
        // The bands filter the same input apart from one another, so they run side by side, sample by
        // sample: six independent recursions in flight instead of one.
        float* out[band_count];
        for (int b = 0; b < band_count; ++b)
            out[b] = buffer(b);
        biquad::process_together(bands_, x, out, n);
    }

    float* acc = buffer(band_count);
    // Either branch writes the whole accumulator, which still holds the previous piece's sum and
    // is only added to further down.
    if (high_on) {
        float const* h = buffer(high_band);
        for (std::size_t i = 0; i < count; ++i)
            acc[i] = (h[i] + x[i]) * high;
    } else {
        std::fill_n(acc, count, 0.0f);
    }
    for (int b = 0; b < high_band; ++b) {
        float const* h = buffer(b);
        for (std::size_t i = 0; i < count; ++i)
            acc[i] += (h[i] * w[b].o + x[i]) * w[b].p;
    }

    // Every band's zeros cancel DC, so the lowest frequencies pass at sum times scale, which keep
    // gain pins to 0.398. At 0 dB with the high band off the scale is 0.398 / 1.397, about 0.285.
    // The five lower weights are at least 0.0556 each, so the divisor cannot reach zero.
    float const scale = keep_gain_ ? keep_gain_baseline / sum : fixed_output_scale;
    if (analog_) {
        auto& random = *random_;
        // The noise is added after scaling, so the gains do not change its level. Its draws follow
        // all the band dither of the same piece.
        for (std::size_t i = 0; i < count; ++i)
            x[i] = acc[i] * scale + (random.nextFloat() - 0.5f) * output_noise;
    } else {
        for (std::size_t i = 0; i < count; ++i)
            x[i] = acc[i] * scale;
    }
}

// The bands run in parallel, so the longest ring counts and not the sum. Only a1 and a2 are
// compared and passed on, since the poles alone set how long a filter rings.
double luftikus::tail_seconds() const noexcept
{
    // The right unit rings as the left where its bands are the left's.
    bool alike = true;
    for (int b = 0; b < band_count; ++b)
        alike = alike && units[0].band(b).c.a1 == units[1].band(b).c.a1 && units[0].band(b).c.a2 == units[1].band(b).c.a2;
    double longest = 0.0;
    for (int u = 0; u < (alike ? 1 : 2); ++u)
        for (int b = 0; b < band_count; ++b)
            longest = std::max(longest, held_tails_[u][b].biquad(units[u].band(b).c.a1, units[u].band(b).c.a2, sample_rate_));
    return longest;
}

void luftikus::reset(plugin_context& context)
{
    auto const block = static_cast<int>(std::max<std::uint32_t>(context.get_max_block_samples(), least_capacity));
    // The rate goes through float once, so the table choice and the tail calculation use the same
    // rounded value.
    auto const rate = static_cast<double>(static_cast<float>(context.get_sample_rate()));
    sample_rate_ = rate;
    // Seeding comes with every reset, so equal seeds and equal calls give the same jitter, dither
    // and noise again.
    random_.setSeed(context.random_seed());
    for (auto& unit : units) {
        // All allocation happens here, which is what lets process be noexcept and cut long blocks
        // into pieces.
        unit.resize_buffers(block);
        unit.restart(rate, random_);
    }
}

void luftikus::process(xspan<float*> outs, xspan<float const*> ins, unsigned samples) noexcept
{
    // The units filter in place, so the input is first brought into the output buffers; a channel
    // that already shares its buffer needs no copy.
    for (int c = 0; c < 2; ++c)
        if (outs[c] != ins[c])
            std::copy_n(ins[c], samples, outs[c]);
    // The left unit finishes its whole block before the right one starts. Interleaving them would
    // hand the random draws out differently and change the analog sound.
    for (int c = 0; c < 2; ++c)
        units[c].process(outs[c], static_cast<int>(samples));
}

} // namespace qelm::zrad
