-- Canvases and PDF documents with their embedded chunks.

create table public.canvases (
  id uuid not null primary key default gen_random_uuid(),
  title text not null,
  content text not null default '',
  canvas_type text not null default 'excalidraw',
  folder_id uuid default null references public.folders (id) on delete set null,
  creator_id uuid not null references auth.users (id) on delete cascade,
  is_shared boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz default null
);
create index canvases_creator_created_idx on public.canvases (creator_id, created_at desc);

-- The id is made by the client; storage_url locates the object in the private bucket pdf-documents.
create table public.pdf_documents (
  id uuid not null primary key,
  file_name text not null,
  file_path text not null,
  storage_url text not null,
  user_id uuid not null references auth.users (id) on delete cascade,
  folder_id uuid default null references public.folders (id) on delete set null,
  created_at timestamptz not null default now(),
  status text not null default 'processing' check (status in ('processing', 'completed', 'error')),
  chunks_count integer default null,
  updated_at timestamptz default null,
  error_message text default null
);
create index pdf_documents_user_created_idx on public.pdf_documents (user_id, created_at desc);

create table public.pdf_vectors (
  id uuid not null primary key default gen_random_uuid(),
  pdf_id uuid not null references public.pdf_documents (id) on delete cascade,
  chunk_index integer not null,
  content text not null,
  embedding real[] not null check (array_ndims(embedding) = 1 and cardinality(embedding) = 1536),
  created_at timestamptz not null default now(),
  unique (pdf_id, chunk_index)
);

create trigger canvases_delete_relations after delete on public.canvases
  for each row execute function private.delete_relations_to_target();
create trigger pdf_documents_delete_relations after delete on public.pdf_documents
  for each row execute function private.delete_relations_to_target();

alter table public.canvases enable row level security;
alter table public.pdf_documents enable row level security;
alter table public.pdf_vectors enable row level security;

create policy canvases_read on public.canvases for select to authenticated
  using (creator_id = auth.uid() or is_shared);
create policy canvases_insert on public.canvases for insert to authenticated with check (creator_id = auth.uid());
create policy canvases_update on public.canvases for update to authenticated
  using (creator_id = auth.uid()) with check (creator_id = auth.uid());
create policy canvases_delete on public.canvases for delete to authenticated using (creator_id = auth.uid());

create policy pdf_documents_owner on public.pdf_documents for all to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());

create policy pdf_vectors_read on public.pdf_vectors for select to authenticated using (
  exists (select 1 from public.pdf_documents d where d.id = pdf_id and d.user_id = auth.uid()));
create policy pdf_vectors_insert on public.pdf_vectors for insert to authenticated with check (
  exists (select 1 from public.pdf_documents d where d.id = pdf_id and d.user_id = auth.uid()));
create policy pdf_vectors_delete on public.pdf_vectors for delete to authenticated using (
  exists (select 1 from public.pdf_documents d where d.id = pdf_id and d.user_id = auth.uid()));

-- Chunks of one of the caller's PDFs, best first.
create function public.match_pdf_documents(
  query_embedding real[], match_threshold double precision, match_count integer, pdf_id_filter uuid)
returns table (id uuid, pdf_id uuid, chunk_index integer, content text, similarity double precision)
language sql stable security invoker set search_path = '' as $$
  select v.id, v.pdf_id, v.chunk_index, v.content, m.similarity
  from public.pdf_vectors v
  cross join lateral (select private.cosine_similarity(v.embedding, query_embedding) as similarity) m
  where v.pdf_id = pdf_id_filter
    and m.similarity >= match_threshold
  order by m.similarity desc, v.id
  limit greatest(match_count, 0)
$$;

revoke all on table public.canvases, public.pdf_documents, public.pdf_vectors from public, anon, authenticated;
grant select, insert, update, delete on table public.canvases, public.pdf_documents to authenticated;
grant select, insert, delete on table public.pdf_vectors to authenticated;
grant all on table public.canvases, public.pdf_documents, public.pdf_vectors to service_role;

revoke all on function public.match_pdf_documents(real[], double precision, integer, uuid)
  from public, anon, authenticated;
grant execute on function public.match_pdf_documents(real[], double precision, integer, uuid)
  to authenticated, service_role;
