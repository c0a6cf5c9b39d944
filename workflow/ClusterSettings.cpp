// Defaults and automatic settings of the clustering workflows.
#include "ClusterSettings.h"

#include <cstdio>

#include "Debug.h"
#include "Parameters.h"
#include "SearchMode.h"

void setWorkflowDefaults(Parameters *p) {
    p->evalThr = 0.001;
    p->spacedKmerMode = 1;
    p->covThr = 0.8f;
    p->alignmentMode = 3;
    p->maxSeqs = 20;
}

void setNuclClusterDefaults(Parameters *p) {
    // Those of a nucleotide search, without the diagonal score.
    setNuclSearchDefaults(p);
    if (!p->PARAM_DIAG_SCORE.wasSet) {
        p->diagScore = false;
    }
}

float setAutomaticThreshold(float minSeqId) {
    // The identity is compared in double precision: an entered 0.7 is stored
    // as 0.699999988 and counts as below 0.7.
    const double id = static_cast<double>(minSeqId);
    float sensitivity;
    if (id <= 0.3) {
        sensitivity = 6.0f;
    } else if (id > 0.8) {
        sensitivity = 1.0f;
    } else {
        sensitivity = static_cast<float>((0.7 - id) * 10.0 + 1.0);
    }
    // Between 0.7 and 0.8 the line above falls below 1 (down to about 0),
    // where the prefilter finds almost nothing; 1 is the floor.
    return sensitivity < 1.0f ? 1.0f : sensitivity;
}

int setAutomaticIterations(float sensitivity) {
    return sensitivity > 2.0f ? 3 : 1;
}

void setClusterAutomagicParameters(Parameters &p) {
    if (static_cast<double>(p.minSeqId) >= 0.7) {
        if (!p.PARAM_COMP_BIAS_CORR.wasSet) {
            p.compBiasCorr = 0;
            p.PARAM_COMP_BIAS_CORR.wasSet = true;
        }
        if (!p.PARAM_MIN_UNGAPPED_SCORE.wasSet) {
            p.minUngappedScore = 60;
            p.PARAM_MIN_UNGAPPED_SCORE.wasSet = true;
        }
    }
    if (!p.PARAM_S.wasSet) {
        p.sensitivity = setAutomaticThreshold(p.minSeqId);
        p.PARAM_S.wasSet = true;
        char text[64];
        snprintf(text, sizeof(text), "%f", p.sensitivity);
        Debug(Debug::INFO) << "Set cluster sensitivity to -s " << text << "\n";
    }
    const bool greedyCoverage = p.covMode == 1 || p.covMode == 2;
    if (!p.PARAM_CLUSTER_MODE.wasSet) {
        p.clusterMode = greedyCoverage ? 3 : 0;
        p.PARAM_CLUSTER_MODE.wasSet = true;
        Debug(Debug::INFO) << "Set cluster mode " << (p.clusterMode == 3 ? "GREEDY MEM" : "SET COVER") << "\n";
    }
    if (greedyCoverage && p.clusterMode != 2 && p.clusterMode != 3) {
        Debug(Debug::WARNING) << "Combining cluster mode " << p.clusterMode << " in combination with coverage mode "
                              << p.covMode << " can produce wrong results.\n"
                              << "Please use --cov-mode 2\n";
    }
    if (!p.singleStepClustering && p.clusterMode == 1) {
        Debug(Debug::WARNING) << "Connected component clustering produces less clusters in a single step clustering.\n"
                              << "Please use --single-step-clustering";
    }
    if (!p.PARAM_CLUSTER_STEPS.wasSet) {
        p.clusterSteps = setAutomaticIterations(p.sensitivity);
        p.PARAM_CLUSTER_STEPS.wasSet = true;
        Debug(Debug::INFO) << "Set cluster iterations to " << p.clusterSteps << "\n";
    }
}
