-- The PDF passage search as the space search runs it: chunks stored at unit
-- length, so their cosine with the query scaled to unit length is the plain
-- dot product, computed once per chunk of the one document asked for.

alter table public.pdf_vectors alter column embedding set storage main;

-- The space chunks' trigger function scales any row's embedding; it serves here too.
create trigger pdf_vectors_unit before insert or update of embedding on public.pdf_vectors
  for each row execute function private.unit_space_document();
update public.pdf_vectors set embedding = embedding;

-- Whether the PDF is the caller's: one call per document, not a subquery per row.
create function private.owns_pdf(pdf uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.pdf_documents d where d.id = pdf and d.user_id = auth.uid())
$$;

create or replace function public.match_pdf_documents(
  query_embedding real[], match_threshold double precision, match_count integer, pdf_id_filter uuid)
returns table (id uuid, pdf_id uuid, chunk_index integer, content text, similarity double precision)
language plpgsql stable security invoker set search_path = '' as $$
declare
  q real[] := private.unit_vector(query_embedding);
begin
  if not private.owns_pdf(pdf_id_filter) then
    return;
  end if;
  -- offset 0 keeps the planner from computing the product again for the order.
  return query
  select d.id, d.pdf_id, d.chunk_index, d.content, d.similarity
  from (select v.id, v.pdf_id, v.chunk_index, v.content, private.dot_product(v.embedding, q) as similarity
        from public.pdf_vectors v
        where v.pdf_id = pdf_id_filter
        offset 0) d
  where d.similarity >= match_threshold
  order by d.similarity desc, d.id
  limit greatest(match_count, 0);
end $$;

revoke all on function private.owns_pdf(uuid) from public, anon, authenticated;
grant execute on function private.owns_pdf(uuid) to authenticated, service_role;
