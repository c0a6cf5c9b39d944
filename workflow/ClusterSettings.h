// Option rules shared by the clustering workflows: the defaults of cluster,
// the automatic sensitivity, step count and cluster mode derived from the
// wanted sequence identity (also used by clusterupdate), and the nucleotide
// defaults.
#ifndef QUELMO_CLUSTER_SETTINGS_H
#define QUELMO_CLUSTER_SETTINGS_H

class Parameters;

void setWorkflowDefaults(Parameters *p);
void setNuclClusterDefaults(Parameters *p);
// Sensitivity for a wanted identity; never below 1, the lowest sensitivity
// the prefilter is tuned for.
float setAutomaticThreshold(float minSeqId);
int setAutomaticIterations(float sensitivity);
void setClusterAutomagicParameters(Parameters &p);

#endif
